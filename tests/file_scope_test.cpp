#include "services/fs/file_scope.hpp"
#include "services/path/lexical_path.hpp"

#include <gtest/gtest.h>

namespace vey::services {
namespace {

struct scope_case {
    std::string path;
    bool allowed;
};

// Chosen in this run: the file /home/ana/exports/code.svg and the folder /home/ana/bulk.
class FileScope : public testing::TestWithParam<scope_case> {
protected:
    FileScope() {
        scope.admit_file("/home/ana/exports/code.svg");
        scope.admit_folder("/home/ana/bulk");
    }
    file_scope scope;
};

TEST_P(FileScope, AllowsOnlyWhatTheDialogsAdmitted) {
    EXPECT_EQ(scope.allows(GetParam().path), GetParam().allowed) << GetParam().path;
}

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

TEST(FileScope, StartsEmpty) {
    file_scope scope;
    EXPECT_FALSE(scope.allows("/"));
    EXPECT_FALSE(scope.allows("/tmp/x.svg"));
}

TEST(FileScope, ForbiddenTextQuotesThePathAsGiven) {
    EXPECT_EQ(forbidden_path_text("/home/ana/bulk/../x"), "forbidden path: /home/ana/bulk/../x");
}

struct join_case {
    std::vector<std::string> pieces;
    const char* joined;
};

class PathJoin : public testing::TestWithParam<join_case> {};

TEST_P(PathJoin, JoinsAndNormalisesWithoutTheDisk) {
    EXPECT_EQ(join_paths(GetParam().pieces), GetParam().joined);
}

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
