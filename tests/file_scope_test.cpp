/*
 * Tests the path scope that dialogs fill and the path helpers beside it. The suites check which
 * absolute paths `allows` accepts once one file and one folder are admitted, and how `locate`
 * splits an allowed path into a folder and one entry name. They also check when
 * `resolves_as_spelled` agrees with the disk, the text of the forbidden-path message, and how
 * `join_paths` normalises pieces without the disk. Each parameterised fixture builds its own scope
 * in its constructor, so every case starts from the same admissions.
 */
#include "base/lexical_path.hpp"
#include "scope/file_scope.hpp"
#include "services/fs/scoped_file.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace vey::services {
namespace {

// One path and whether the scope must accept it.
struct scope_case {
    std::string path;
    bool allowed;
};

// Chosen in this run: the file /home/ana/exports/code.svg and the folder /home/ana/bulk.
class FileScope : public testing::TestWithParam<scope_case> {
protected:
    // gtest makes a new fixture for each case, so these two admissions never pile up across cases.
    FileScope() {
        scope.admit_file("/home/ana/exports/code.svg");
        scope.admit_folder("/home/ana/bulk");
    }
    file_scope scope;
};

TEST_P(FileScope, AllowsOnlyWhatTheDialogsAdmitted) {
    EXPECT_EQ(scope.allows(GetParam().path), GetParam().allowed) << GetParam().path;
}

// Paths are compared after lexical normalisation, so "bulk/sub/.." becomes the chosen folder and
// passes, while "bulk/.." becomes /home/ana and fails. The explicit length 34 keeps the bytes
// after the NUL. Those bytes would normalise to /home/ana/bulk/x, since passwd\0 and two ".."
// cancel out, yet the case must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileScope,
    testing::Values(
        // the chosen file, and nothing beside it
        scope_case{"/home/ana/exports/code.svg", true},
        scope_case{"/home/ana/exports/code.png", false}, scope_case{"/home/ana/exports", false},
        scope_case{"/home/ana/exports/code.svg/x", false},
        // the chosen folder, its direct children, not deeper
        scope_case{"/home/ana/bulk", true}, scope_case{"/home/ana/bulk/", true},
        scope_case{"/home/ana/bulk/row-1.svg", true}, scope_case{"/home/ana/bulk/.hidden", true},
        scope_case{"/home/ana/bulk/sub/row-1.svg", false},
        scope_case{"/home/ana/other/row-1.svg", false},
        scope_case{"/home/ana/bulkx/row-1.svg", false}, scope_case{"/home/ana", false},
        // spellings of the same path
        scope_case{"/home/ana/bulk/./row-1.svg", true},
        scope_case{"//home///ana/bulk//row-1.svg", true},
        scope_case{"/home/ana/exports/../exports/code.svg", true},
        // traversal that only looks like a child
        scope_case{"/home/ana/bulk/../x", false},
        scope_case{"/home/ana/bulk/../../../etc/passwd", false},
        scope_case{"/home/ana/bulk/..", false}, scope_case{"/home/ana/bulk/sub/..", true},
        scope_case{"/home/ana/exports/code.svg/..", false},
        scope_case{std::string("/etc/passwd\0/../../home/ana/bulk/x", 34), false},
        // relative paths are never in the scope
        scope_case{"home/ana/bulk/row-1.svg", false}, scope_case{"row-1.svg", false},
        scope_case{"", false}));

// The expected split: nullopt when `locate` must refuse the path.
struct entry_case {
    std::string path;
    std::optional<std::pair<std::string, std::string>> entry; // folder, name
};

// The same choices as above: what the disk is asked to open for an allowed path.
class ScopeEntries : public testing::TestWithParam<entry_case> {
protected:
    ScopeEntries() {
        scope.admit_file("/home/ana/exports/code.svg");
        scope.admit_folder("/home/ana/bulk");
    }
    file_scope scope;
};

TEST_P(ScopeEntries, NameTheFolderAndOneEntryInIt) {
    const auto located = scope.locate(GetParam().path);
    ASSERT_EQ(located.has_value(), GetParam().entry.has_value()) << GetParam().path;
    if (located) {
        EXPECT_EQ(located->folder, GetParam().entry->first) << GetParam().path;
        EXPECT_EQ(located->name, GetParam().entry->second) << GetParam().path;
    }
}

// For example, "//home/ana/bulk/./row-1.svg/" loses its doubled slashes, its "." and its trailing
// slash, then splits at the last slash into "/home/ana/bulk" and "row-1.svg".
INSTANTIATE_TEST_SUITE_P(
    Paths, ScopeEntries,
    testing::Values(entry_case{"/home/ana/exports/code.svg", {{"/home/ana/exports", "code.svg"}}},
                    entry_case{"/home/ana/exports/../exports/code.svg",
                               {{"/home/ana/exports", "code.svg"}}},
                    entry_case{"/home/ana/bulk/row-1.svg", {{"/home/ana/bulk", "row-1.svg"}}},
                    entry_case{"//home/ana/bulk/./row-1.svg/", {{"/home/ana/bulk", "row-1.svg"}}},
                    // the chosen folder itself: no name, so nothing inside it is touched
                    entry_case{"/home/ana/bulk", {{"/home/ana/bulk", ""}}},
                    entry_case{"/home/ana/bulk/sub/..", {{"/home/ana/bulk", ""}}},
                    entry_case{"/home/ana/bulk/../x", std::nullopt},
                    entry_case{"/home/ana/exports/code.png", std::nullopt}));

// With "/" admitted, the folder stays "/" rather than becoming empty, and only direct children
// such as /top.txt are located.
TEST(FileScope, LocatesEntriesOfAChosenRootFolder) {
    file_scope scope;
    scope.admit_folder("/");
    const auto root = scope.locate("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->folder, "/");
    EXPECT_EQ(root->name, "");
    const auto child = scope.locate("/top.txt");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->folder, "/");
    EXPECT_EQ(child->name, "top.txt");
    EXPECT_FALSE(scope.locate("/etc/passwd"));
}

// A path relative to the temporary folder, and whether the system resolves it as its text reads.
struct spelling_case {
    const char* path; // below the fixture's folder
    bool as_spelled;
};

// On the disk: dir/sub/, file.txt and dlink, a link to dir/sub.
class Spelling : public testing::TestWithParam<spelling_case> {
protected:
    // Builds real entries because this check consults the disk, unlike the lexical cases above.
    Spelling() {
        std::filesystem::create_directories(folder.path() / "dir/sub");
        testing_support::write_text(folder / "file.txt", "x");
        std::filesystem::create_directory_symlink(folder.path() / "dir/sub",
                                                  folder.path() / "dlink");
    }
    testing_support::temp_folder folder;
};

TEST_P(Spelling, ResolvesAsItsTextOnlyWhenNoDotDotFollowsALink) {
    const auto path = folder.path().string() + "/" + GetParam().path;
    EXPECT_EQ(resolves_as_spelled(path), GetParam().as_spelled) << GetParam().path;
}

// For "dlink/../x", the text cancels dlink and reads x beside it, but the system follows dlink to
// dir/sub and its ".." climbs to dir, giving dir/x. ".." after a file or a missing entry also
// counts as disagreement.
INSTANTIATE_TEST_SUITE_P(
    Paths, Spelling,
    testing::Values(spelling_case{"dir/x", true}, spelling_case{"dir/sub/../x", true},
                    spelling_case{"dir/./sub/.././x", true}, spelling_case{"dir/sub/../..", true},
                    // the text reads "x" beside dlink; the system reads dir/x
                    spelling_case{"dlink/../x", false}, spelling_case{"dir/../dlink/../x", false},
                    // the system cannot step out of what is not a folder
                    spelling_case{"file.txt/../x", false}, spelling_case{"missing/../x", false},
                    // without "..", text and disk agree (the scope refuses what is deeper)
                    spelling_case{"dlink/x", true}));

TEST(FileScope, StartsEmpty) {
    file_scope scope;
    EXPECT_FALSE(scope.allows("/"));
    EXPECT_FALSE(scope.allows("/tmp/x.svg"));
}

// The message quotes the caller's spelling, not the normalised path.
TEST(FileScope, ForbiddenTextQuotesThePathAsGiven) {
    EXPECT_EQ(forbidden_path_text("/home/ana/bulk/../x"), "forbidden path: /home/ana/bulk/../x");
}

struct join_case {
    std::vector<std::string> pieces;
    const char* joined;
};

class PathJoin : public testing::TestWithParam<join_case> {};

// Lexical only, so no case here needs the paths to exist.
TEST_P(PathJoin, JoinsAndNormalisesWithoutTheDisk) {
    EXPECT_EQ(join_paths(GetParam().pieces), GetParam().joined);
}

// A ".." at the root stays "/", while on a relative path it survives as "..". No pieces, an empty
// piece or only dots all give ".". A later piece starting with "/" is appended, so {"a", "/b"}
// gives "a/b" rather than replacing the path as std::filesystem's operator/ would.
INSTANTIATE_TEST_SUITE_P(
    Pieces, PathJoin,
    testing::Values(join_case{{"/home/ana/bulk", "row-1.svg"}, "/home/ana/bulk/row-1.svg"},
                    join_case{{"/home/ana/bulk/", "row-1.svg"}, "/home/ana/bulk/row-1.svg"},
                    join_case{{"/home/ana", "bulk", "row.svg"}, "/home/ana/bulk/row.svg"},
                    join_case{{"/home/ana/./bulk", ".", "x"}, "/home/ana/bulk/x"},
                    join_case{{"/home/ana/bulk", "..", "x"}, "/home/ana/x"},
                    join_case{{"/", ".."}, "/"}, join_case{{"a", "..", ".."}, ".."},
                    join_case{{"a", "/b"}, "a/b"}, join_case{{"a//", "b/"}, "a/b"},
                    join_case{{}, "."}, join_case{{""}, "."}, join_case{{".", "."}, "."},
                    join_case{{"/"}, "/"},
                    join_case{{"/home/ana/bulk", "QR #1 & ñ.svg"},
                              "/home/ana/bulk/QR #1 & ñ.svg"}));

} // namespace
} // namespace vey::services
