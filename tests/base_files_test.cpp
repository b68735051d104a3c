// The shared file helpers against a real temporary folder: whole writes and bounded reads on a
// descriptor, and the `mkdir -p` that makes the program's private folders.

#include "base/fd_guard.hpp"
#include "base/fd_io.hpp"
#include "base/folders.hpp"
#include "temp_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vey {
namespace {

using testing_support::temp_folder;
using testing_support::write_text;

// Masks st_mode to the permission bits, including setuid, setgid and sticky, so the test compares
// modes such as 0700 directly.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// More than one read's worth, so that the pieces are joined in order.
std::string long_text() {
    std::string text;
    // Appends "0,", "1,", "2," and so on until the text reaches at least 200,000 bytes.
    for (int i = 0; text.size() < 200'000; ++i) {
        text += std::to_string(i) + ",";
    }
    return text;
}

TEST(FdIo, WritesEveryByteAndReadsThemBackToTheEnd) {
    const temp_folder folder;
    const auto path = folder / "file";
    const auto text = long_text();
    {
        const fd_guard out(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_EQ(write_all(out.get(), text.data(), text.size()), 0);
    }
    const fd_guard in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The "kept:" prefix shows that read_to_end appends to the string instead of replacing what it
    // held.
    std::string read = "kept:";
    ASSERT_EQ(read_to_end(in.get(), read), 0);
    EXPECT_EQ(read, "kept:" + text) << "the bytes are appended to what the string held";
}

struct limit_case {
    const char* what;
    std::size_t file_size;
    std::size_t limit;
    int answer;
};

class FdIoLimit : public testing::TestWithParam<limit_case> {};

TEST_P(FdIoLimit, StopsBeforeTheBytesGoPastIt) {
    const auto& c = GetParam();
    const temp_folder folder;
    const auto path = folder / "file";
    write_text(path, std::string(c.file_size, 'x'));
    const fd_guard in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(read_to_end(in.get(), bytes, c.limit), c.answer) << c.what;
    // Even when the file is over the limit, no more than `limit` bytes may have been kept.
    EXPECT_LE(bytes.size(), c.limit) << c.what;
    if (c.answer == 0) {
        EXPECT_EQ(bytes.size(), c.file_size) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FdIoLimit,
    testing::Values(limit_case{"empty", 0, 0, 0},
                    limit_case{"exactly the limit", 100'000, 100'000, 0},
                    limit_case{"one byte over", 100'001, 100'000, more_than_limit},
                    limit_case{"over in its first read", 10, 9, more_than_limit}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FdIo, AnswersTheErrorNumberOfAFailedCall) {
    const temp_folder folder;
    const auto path = folder / "file";
    write_text(path, "text");
    const fd_guard read_only(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Writing to a descriptor opened read-only answers EBADF, and reading a folder answers EISDIR;
    // the functions return the errno value instead of -1.
    EXPECT_EQ(write_all(read_only.get(), "x", 1), EBADF);
    const fd_guard folder_fd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string text;
    EXPECT_EQ(read_to_end(folder_fd.get(), text), EISDIR);
    EXPECT_EQ(write_all(read_only.get(), "", 0), 0) << "nothing to write is no call";
}

TEST(MakeFolders, MakesEachMissingFolderPrivateAndLeavesTheOthers) {
    const temp_folder folder;
    // Setting a known mode first lets the check below prove that make_folders left the existing
    // folder's mode alone.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const auto deepest = folder / "a/b/c";
    const auto failed = make_folders(deepest);
    // A failed result converts to true and carries the folder it stopped at and its errno.
    ASSERT_FALSE(failed) << failed.folder << ": " << failed.code;
    EXPECT_EQ(mode_of(folder / "a"), 0700u);
    EXPECT_EQ(mode_of(folder / "a/b"), 0700u);
    EXPECT_EQ(mode_of(deepest), 0700u);
    EXPECT_EQ(mode_of(folder.path().string()), 0755u) << "a folder that was there stays as it was";
    EXPECT_FALSE(make_folders(deepest)) << "a folder that exists is no failure";
    EXPECT_FALSE(make_folders(deepest + "/")) << "nor is a closing slash";
}

TEST(MakeFolders, NamesTheFolderThatCouldNotBeMade) {
    const temp_folder folder;
    write_text(folder / "file", "not a folder");
    // The failure names the first path part that is a file, not the deepest folder asked for.
    const auto under_file = make_folders(folder / "file/inner/deeper");
    EXPECT_EQ(under_file.code, ENOTDIR);
    EXPECT_EQ(under_file.folder, folder / "file");
    const auto is_file = make_folders(folder / "file");
    EXPECT_EQ(is_file.code, ENOTDIR);
    EXPECT_EQ(is_file.folder, folder / "file");
    // An empty path cannot be made and answers ENOENT.
    EXPECT_EQ(make_folders("").code, ENOENT);
}

} // namespace
} // namespace vey
