#include "base/fd_guard.hpp"
#include "fake_host.hpp"
#include "services/fs/fs_service.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <set>

namespace vey::services {
namespace {

using testing_support::bridge_rig;
using testing_support::read_text;
using testing_support::temp_folder;
using testing_support::write_text;

bridge::bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string percent_encode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// A parameterised test's name from its case's label: letters and digits kept, the rest '_'.
constexpr auto label_name = [](const auto& info) {
    std::string name = info.param.label;
    for (auto& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
};

class FileService : public testing::Test {
protected:
    FileService() : scope(std::make_shared<file_scope>()), service(scope) { rig.attach(service); }

    std::optional<bridge::answer> write(const std::string& path, const std::string& content,
                                        std::map<std::string, std::string> headers = {}) {
        headers.emplace("path", percent_encode(path));
        return rig.call("fs", "write", bytes_of(content), std::move(headers));
    }

    std::optional<bridge::answer> read(const std::string& path) {
        return rig.call("fs", "read-text", nlohmann::json{{"path", path}});
    }

    static void expect_failure(const std::optional<bridge::answer>& answer,
                               const std::string& text) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type, bridge::answer::kind::failure);
        EXPECT_EQ(answer->error, text);
    }

    static void expect_done(const std::optional<bridge::answer>& answer) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type, bridge::answer::kind::value) << answer->error;
        EXPECT_TRUE(answer->value.is_null());
    }

    temp_folder folder;
    bridge_rig rig;
    std::shared_ptr<file_scope> scope;
    fs_service service;
};

TEST_F(FileService, RefusesAHandTypedPathUntilADialogAdmitsIt) {
    const auto target = folder / "Código #1 & 100%.svg";
    expect_failure(write(target, "<svg/>"), "forbidden path: " + target);
    EXPECT_FALSE(std::filesystem::exists(target));
    scope->admit_file(target);
    expect_done(write(target, "<svg/>"));
    EXPECT_EQ(read_text(target), "<svg/>");
}

TEST_F(FileService, WritesIntoAChosenFolderButNotBelowOrBesideIt) {
    std::filesystem::create_directory(folder / "bulk");
    std::filesystem::create_directory(folder / "bulk/sub");
    scope->admit_folder(folder / "bulk");
    expect_done(write(folder / "bulk/row-1.svg", "a"));
    expect_failure(write(folder / "bulk/sub/row-1.svg", "b"),
                   "forbidden path: " + (folder / "bulk/sub/row-1.svg"));
    expect_failure(write(folder / "bulk/../row-1.svg", "c"),
                   "forbidden path: " + (folder / "bulk/../row-1.svg"));
    expect_failure(write(folder / "bulkx/row-1.svg", "d"),
                   "forbidden path: " + (folder / "bulkx/row-1.svg"));
    EXPECT_EQ(read_text(folder / "bulk/row-1.svg"), "a");
    EXPECT_FALSE(std::filesystem::exists(folder / "row-1.svg"));
}

TEST_F(FileService, ReplacesOrCreatesWhenOptionsAreMissingOrUnusable) {
    const auto target = folder / "code.svg";
    scope->admit_file(target);
    const std::optional<std::string> options[] = {std::nullopt, "undefined", "", "null", "{"};
    for (const auto& option : options) {
        std::filesystem::remove(target);
        std::map<std::string, std::string> headers;
        if (option) {
            headers["options"] = *option;
        }
        expect_done(write(target, "first, longer content", headers));
        expect_done(write(target, "second", headers));
        EXPECT_EQ(read_text(target), "second") << option.value_or("<no header>");
    }
}

TEST_F(FileService, HonoursValidWriteOptions) {
    const auto target = folder / "log.txt";
    scope->admit_file(target);
    expect_done(write(target, "a", {{"options", R"({"append":true})"}}));
    expect_done(write(target, "b", {{"options", R"({"append":true})"}}));
    EXPECT_EQ(read_text(target), "ab");
    const auto refused = write(target, "c", {{"options", R"({"createNew":true})"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error.rfind("failed to open file at path: " + target + " with error: ", 0),
              0u)
        << refused->error;
    const auto fresh = folder / "fresh.txt";
    scope->admit_file(fresh);
    expect_failure(write(fresh, "x", {{"options", R"({"create":false})"}}),
                   "failed to open file at path: " + fresh +
                       " with error: No such file or directory (os error 2)");
    expect_done(write(fresh, "x", {{"options", R"({"mode":384})"}}));
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileService, AcceptsABodyOfByteNumbers) {
    const auto target = folder / "numbers.bin";
    scope->admit_file(target);
    const auto answer = rig.call("fs", "write", nlohmann::json{104, 105, 0, 255},
                                 {{"path", percent_encode(target)}});
    expect_done(answer);
    EXPECT_EQ(read_text(target), std::string("hi\0\xff", 4));
}

// Hands out its bytes in pieces of uneven size, then fails or ends.
class piecewise_stream : public bridge::byte_stream {
public:
    piecewise_stream(std::string bytes, bool fails_at_end)
        : m_bytes(std::move(bytes)), m_fails(fails_at_end) {}
    std::ptrdiff_t read(std::uint8_t* into, std::size_t size) override {
        if (m_offset == m_bytes.size()) {
            return m_fails ? -1 : 0;
        }
        const auto count = std::min({size, m_bytes.size() - m_offset, ++m_piece * 1000});
        std::memcpy(into, m_bytes.data() + m_offset, count);
        m_offset += count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string m_bytes;
    bool m_fails;
    std::size_t m_offset = 0;
    std::size_t m_piece = 0;
};

TEST_F(FileService, WritesAStreamedBodyLargerThanItsBufferWhole) {
    const auto target = folder / "large.bin";
    scope->admit_file(target);
    write_text(target, "old content that must go");
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>((i * 131) % 251);
    }
    expect_done(rig.call("fs", "write",
                         bridge::streamed_bytes(std::make_shared<piecewise_stream>(content, false)),
                         {{"path", percent_encode(target)}}));
    EXPECT_EQ(read_text(target), content);
}

TEST_F(FileService, ReportsABodyThatBreaksOffWhileWriting) {
    const auto target = folder / "broken.bin";
    scope->admit_file(target);
    expect_failure(
        rig.call("fs", "write",
                 bridge::streamed_bytes(std::make_shared<piecewise_stream>("partial", true)),
                 {{"path", percent_encode(target)}}),
        "failed to write bytes to file at path: " + target +
            " with error: the call's body could not be read");
}

struct header_case {
    const char* label;
    nlohmann::json body;
    std::map<std::string, std::string> headers;
    const char* error;
};

class WriteRequestErrors : public testing::TestWithParam<header_case> {};

TEST_P(WriteRequestErrors, FailWithTheirText) {
    bridge_rig rig;
    auto scope = std::make_shared<file_scope>();
    scope->admit_folder("/tmp");
    fs_service service(scope);
    rig.attach(service);
    const auto& c = GetParam();
    const auto answer = c.body.is_null() ? rig.call("fs", "write", bytes_of("x"), c.headers)
                                         : rig.call("fs", "write", c.body, c.headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, c.error) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WriteRequestErrors,
    testing::Values(
        header_case{"no path header", nullptr, {}, "missing file path"},
        header_case{"only options", nullptr, {{"options", "{}"}}, "missing file path"},
        header_case{"lone continuation byte",
                    nullptr,
                    {{"path", "%2Ftmp%2F%80"}},
                    "path is not a valid UTF-8"},
        header_case{
            "truncated sequence", nullptr, {{"path", "%2Ftmp%2F%C3"}}, "path is not a valid UTF-8"},
        header_case{
            "overlong slash", nullptr, {{"path", "%2Ftmp%2F%C0%AF"}}, "path is not a valid UTF-8"},
        header_case{"encoded surrogate",
                    nullptr,
                    {{"path", "%2Ftmp%2F%ED%A0%80"}},
                    "path is not a valid UTF-8"},
        header_case{"JSON object body",
                    nlohmann::json::object(),
                    {{"path", "%2Ftmp%2Fx"}},
                    "unexpected invoke body"},
        header_case{"text in the list",
                    nlohmann::json{1, "2"},
                    {{"path", "%2Ftmp%2Fx"}},
                    "unexpected invoke body"},
        header_case{"number above a byte",
                    nlohmann::json{256},
                    {{"path", "%2Ftmp%2Fx"}},
                    "unexpected invoke body"},
        header_case{"outside the scope",
                    nullptr,
                    {{"path", "%2Fetc%2Fpasswd"}},
                    "forbidden path: /etc/passwd"},
        header_case{"escape by traversal",
                    nullptr,
                    {{"path", "%2Ftmp%2F..%2Fetc%2Fpasswd"}},
                    "forbidden path: /tmp/../etc/passwd"}),
    label_name);

TEST(WriteHeaders, DecodeThePathAndTheOptions) {
    const auto request = decode_write_headers(
        {{"path", "%2Fhome%2Fana%2FIm%C3%A1genes%2FQR%20%231%20%26%20100%25.svg"},
         {"options", R"({"append":true,"mode":420,"baseDir":3})"}});
    ASSERT_TRUE(request) << request.error_text();
    EXPECT_EQ(request->path, "/home/ana/Imágenes/QR #1 & 100%.svg");
    EXPECT_TRUE(request->options.append);
    EXPECT_TRUE(request->options.create);
    EXPECT_EQ(request->options.mode, 0644u);
}

TEST_F(FileService, ReadsAnAdmittedFileAsItsUnchangedBytes) {
    const auto target = folder / "rows.csv";
    write_text(target, std::string("\xef\xbb\xbfname,url\r\n\xff", 15));
    expect_failure(read(target), "forbidden path: " + target);
    scope->admit_file(target);
    const auto answer = read(target);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->type, bridge::answer::kind::raw) << answer->error;
    EXPECT_EQ(answer->raw, bytes_of(std::string("\xef\xbb\xbfname,url\r\n\xff", 15)));
}

TEST_F(FileService, ReportsAFileThatCannotBeRead) {
    const auto missing = folder / "missing.csv";
    scope->admit_file(missing);
    expect_failure(read(missing), "failed to read file as text at path: " + missing +
                                      " with error: No such file or directory (os error 2)");
    scope->admit_folder(folder.path().string());
    expect_failure(read(folder.path().string()),
                   "failed to read file as text at path: " + folder.path().string() +
                       " with error: Is a directory (os error 21)");
}

TEST_F(FileService, ReportsAWriteIntoAMissingFolder) {
    const auto target = folder / "gone/code.svg";
    scope->admit_file(target);
    expect_failure(write(target, "x"), "failed to open file at path: " + target +
                                           " with error: No such file or directory (os error 2)");
}

enum class operation { read, write, append };

struct hostile_case {
    const char* label;
    operation op;
    std::string path; // below the test's folder, or absolute
    // The reason after "with error: "; none for a refusal as a forbidden path.
    const char* reason;
};

void PrintTo(const hostile_case& c, std::ostream* out) {
    *out << c.label;
}

// A chosen folder that a bad file or a hostile page has prepared, beside a folder that the user
// never chose: links out of it, a FIFO nobody has opened, a chosen file that is a link, and the
// null device chosen as a file. No call may reach outside, block a worker, or change anything.
class HostileEntries : public FileService, public testing::WithParamInterface<hostile_case> {
protected:
    HostileEntries() {
        namespace fs = std::filesystem;
        fs::create_directories(folder.path() / "outside/sub");
        fs::create_directories(folder.path() / "chosen");
        fs::create_directories(folder.path() / "picked");
        write_text(folder / "outside/secret.txt", "secret");
        fs::create_symlink(folder.path() / "outside/secret.txt", folder.path() / "chosen/flink");
        fs::create_directory_symlink(folder.path() / "outside/sub", folder.path() / "chosen/dlink");
        fs::create_symlink(folder.path() / "outside/secret.txt", folder.path() / "picked/link.csv");
        EXPECT_EQ(::mkfifo((folder / "chosen/fifo").c_str(), 0644), 0);
        scope->admit_folder(folder / "chosen");
        scope->admit_file(folder / "picked/link.csv");
        scope->admit_file("/dev/null");
    }

    std::string full_path() const {
        const auto& path = GetParam().path;
        return path.front() == '/' ? path : folder / path;
    }

    std::optional<bridge::answer> perform() {
        const auto path = full_path();
        switch (GetParam().op) {
        case operation::read:
            return read(path);
        case operation::write:
            return write(path, "overwritten");
        default:
            return write(path, "appended", {{"options", R"({"append":true})"}});
        }
    }

    // The answer, which must come at once; a call stuck opening the FIFO is given the FIFO's
    // other end, so that it returns and the test fails instead of hanging.
    std::optional<bridge::answer> perform_without_blocking() {
        auto pending = std::async(std::launch::async, [this] { return perform(); });
        if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            return pending.get();
        }
        ADD_FAILURE() << "no answer within 10 s: the call is blocked on the FIFO";
        const bool reads = GetParam().op == operation::read;
        fd_guard other{
            ::open((folder / "chosen/fifo").c_str(), (reads ? O_WRONLY : O_RDONLY) | O_NONBLOCK)};
        if (reads) {
            other.reset(); // a reader that opened sees the end at once
        }
        return pending.get();
    }

    // Every entry below the folder, not following links: its kind and a regular file's bytes.
    std::map<std::string, std::string> disk() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            const auto status = entry.symlink_status();
            const auto name = entry.path().lexically_relative(folder.path()).string();
            entries[name] = std::filesystem::is_regular_file(status)
                                ? "file: " + read_text(entry.path())
                            : std::filesystem::is_symlink(status)
                                ? "link: " + std::filesystem::read_symlink(entry.path()).string()
                                : "kind " + std::to_string(static_cast<int>(status.type()));
        }
        return entries;
    }
};

TEST_P(HostileEntries, AreRefusedWithoutTouchingTheDisk) {
    const auto before = disk();
    const auto answer = perform_without_blocking();
    const auto path = full_path();
    const auto* reason = GetParam().reason;
    const auto prefix = GetParam().op == operation::read ? "failed to read file as text at path: "
                                                         : "failed to open file at path: ";
    expect_failure(answer,
                   reason ? prefix + path + " with error: " + reason : "forbidden path: " + path);
    EXPECT_EQ(disk(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileEntries,
    testing::Values(
        hostile_case{"write through a link to a file", operation::write, "chosen/flink", nullptr},
        hostile_case{"append through a link to a file", operation::append, "chosen/flink", nullptr},
        hostile_case{"read through a link to a file", operation::read, "chosen/flink", nullptr},
        // the text check sees chosen/escaped.txt; the system would climb out of the link
        hostile_case{"write after a link and dot-dot", operation::write,
                     "chosen/dlink/../escaped.txt", nullptr},
        hostile_case{"read after a link and dot-dot", operation::read, "chosen/dlink/../secret.txt",
                     nullptr},
        hostile_case{"write a chosen file that is a link", operation::write, "picked/link.csv",
                     nullptr},
        hostile_case{"read a chosen file that is a link", operation::read, "picked/link.csv",
                     nullptr},
        hostile_case{"write into a FIFO", operation::write, "chosen/fifo", "not a regular file"},
        hostile_case{"append into a FIFO", operation::append, "chosen/fifo", "not a regular file"},
        hostile_case{"read from a FIFO", operation::read, "chosen/fifo", "not a regular file"},
        hostile_case{"write to a device chosen as a file", operation::write, "/dev/null",
                     "not a regular file"},
        hostile_case{"read from a device chosen as a file", operation::read, "/dev/null",
                     "not a regular file"}),
    label_name);

// Sets the process's file-creation mask for one test.
class umask_guard {
public:
    explicit umask_guard(mode_t mask) : m_earlier(::umask(mask)) {}
    ~umask_guard() { ::umask(m_earlier); }

private:
    mode_t m_earlier;
};

struct mode_case {
    unsigned requested;
    unsigned created; // with the mask 022
};

class RequestedMode : public FileService, public testing::WithParamInterface<mode_case> {};

TEST_P(RequestedMode, GivesANewFileOnlyPermissionBits) {
    const umask_guard mask(022);
    for (const char* write_kind : {"{}", R"({"append":true})"}) {
        auto options = nlohmann::json::parse(write_kind);
        options["mode"] = GetParam().requested;
        const auto target = folder / "fresh.svg";
        std::filesystem::remove(target);
        scope->admit_file(target);
        expect_done(write(target, "<svg/>", {{"options", options.dump()}}));
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, GetParam().created) << options.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RequestedMode,
                         testing::Values(mode_case{06777, 0755}, mode_case{04755, 0755},
                                         mode_case{02750, 0750}, mode_case{01777, 0755},
                                         mode_case{0640, 0640}));

struct size_case {
    const char* label;
    off_t size;
    bool read_whole;
};

class LargeFile : public FileService, public testing::WithParamInterface<size_case> {};

TEST_P(LargeFile, IsReadUpToTheBoundAndRefusedAboveIt) {
    const auto target = folder / "rows.csv";
    {
        const fd_guard file{::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
        ASSERT_EQ(::ftruncate(file.get(), GetParam().size), 0); // sparse: no disk used
    }
    scope->admit_file(target);
    const auto answer = read(target);
    ASSERT_TRUE(answer);
    if (GetParam().read_whole) {
        ASSERT_EQ(answer->type, bridge::answer::kind::raw) << answer->error;
        EXPECT_EQ(answer->raw.size(), static_cast<std::size_t>(GetParam().size));
    } else {
        expect_failure(answer, "failed to read file as text at path: " + target +
                                   " with error: the file is larger than 64 MiB");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFile,
                         testing::Values(size_case{"OneTebibyte", off_t{1} << 40, false},
                                         size_case{"JustAboveTheBound",
                                                   off_t{max_text_file_bytes} + 1, false},
                                         size_case{"AtTheBound", off_t{max_text_file_bytes}, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// While it lives, no file of this process may grow beyond `bytes`: a write past that fails with
// "File too large", as one fails on a disk that is full. Only the soft limit changes.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) : m_signal(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_earlier);
        rlimit limit = m_earlier;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &m_earlier);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_earlier{};
    void (*m_signal)(int);
};

std::string pattern(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>((i * 131 + seed) % 251);
    }
    return out;
}

struct replacement_case {
    const char* label;
    bool earlier;      // a file of that name is there before the write
    std::size_t size;  // of the body
    bool disk_fills;   // files may grow to 64 KiB only
    bool body_breaks;  // the body breaks off after its bytes
    const char* error; // the reason after "with error: "; none for success
};

void PrintTo(const replacement_case& c, std::ostream* out) {
    *out << c.label;
}

// Streamed writes to a target whose earlier file is 4 KiB, mode 0640, owned by someone else (the
// tests run as root).
class StreamedWrite : public FileService {
protected:
    static constexpr uid_t earlier_owner = 4321;
    static constexpr gid_t earlier_group = 4322;
    const std::string target = folder / "code.svg";
    const std::string earlier = pattern(4096, 7);

    void make_earlier_file() {
        write_text(target, earlier);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        ASSERT_EQ(::chown(target.c_str(), earlier_owner, earlier_group), 0);
    }

    // Writes `body` to the target in a streamed call, on a disk where files may grow to 64 KiB
    // only when `disk_fills`, the body breaking off after its bytes when `body_breaks`. The answer
    // must be done, or the write's failure with `error` as the reason.
    void write_and_expect(const std::string& body, bool disk_fills, bool body_breaks,
                          const char* error) {
        scope->admit_file(target);
        std::optional<bridge::answer> answer;
        {
            std::optional<file_size_limit> limit;
            if (disk_fills) {
                limit.emplace(64 * 1024);
            }
            answer = rig.call(
                "fs", "write",
                bridge::streamed_bytes(std::make_shared<piecewise_stream>(body, body_breaks)),
                {{"path", percent_encode(target)}});
        }
        if (error) {
            expect_failure(answer, "failed to write bytes to file at path: " + target +
                                       " with error: " + error);
        } else {
            expect_done(answer);
        }
    }
};

class Replacement : public StreamedWrite, public testing::WithParamInterface<replacement_case> {};

TEST_P(Replacement, IsWholeOrLeavesTheEarlierFileAsItWas) {
    const auto& c = GetParam();
    const umask_guard mask(022);
    if (c.earlier) {
        make_earlier_file();
    }
    const auto body = pattern(c.size, 11);
    write_and_expect(body, c.disk_fills, c.body_breaks, c.error);
    // Nothing else in the folder: no temporary file stays behind.
    const bool present = !c.error || c.earlier;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
              present ? 1 : 0);
    if (!present) {
        return;
    }
    EXPECT_EQ(read_text(target), c.error ? earlier : body);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.earlier ? 0640u : 0644u);
    EXPECT_EQ(info.st_uid, c.earlier ? earlier_owner : ::geteuid());
    EXPECT_EQ(info.st_gid, c.earlier ? earlier_group : ::getegid());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, Replacement,
    testing::Values(replacement_case{"a good write over an earlier file", true, 300 * 1024, false,
                                     false, nullptr},
                    replacement_case{"a good write of a new file", false, 300 * 1024, false, false,
                                     nullptr},
                    replacement_case{"a full disk during a replacement", true, 300 * 1024, true,
                                     false, "File too large (os error 27)"},
                    replacement_case{"a full disk while creating", false, 300 * 1024, true, false,
                                     "File too large (os error 27)"},
                    replacement_case{"a body that breaks off during a replacement", true, 9000,
                                     false, true, broken_body_text},
                    replacement_case{"a body that breaks off while creating", false, 9000, false,
                                     true, broken_body_text}),
    label_name);

struct linked_case {
    const char* label;
    std::size_t size;  // of the body
    bool disk_fills;   // files may grow to 64 KiB only
    bool body_breaks;  // the body breaks off after its bytes
    const char* error; // the reason after "with error: "; none for success
};

void PrintTo(const linked_case& c, std::ostream* out) {
    *out << c.label;
}

class LinkedTarget : public StreamedWrite, public testing::WithParamInterface<linked_case> {};

// A file with a second name elsewhere is changed as the one file it is: both names see the new
// content (or, after a failure, both keep the earlier one), and its owner and mode stay.
TEST_P(LinkedTarget, IsWrittenInPlaceSoThatEveryNameSeesTheSameBytes) {
    const auto& c = GetParam();
    const auto other = folder / "kept/also.svg";
    std::filesystem::create_directory(folder / "kept");
    make_earlier_file();
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const auto body = pattern(c.size, 11);
    write_and_expect(body, c.disk_fills, c.body_breaks, c.error);
    const auto expected = c.error ? earlier : body;
    EXPECT_EQ(read_text(target), expected);
    EXPECT_EQ(read_text(other), expected);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, earlier_owner);
    EXPECT_EQ(after.st_gid, earlier_group);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

INSTANTIATE_TEST_SUITE_P(Writes, LinkedTarget,
                         testing::Values(linked_case{"a good write", 300 * 1024, false, false,
                                                     nullptr},
                                         linked_case{"a good write larger than the buffer",
                                                     3 * 1024 * 1024 + 17, false, false, nullptr},
                                         linked_case{"a full disk", 300 * 1024, true, false,
                                                     "File too large (os error 27)"},
                                         linked_case{"a body that breaks off", 300 * 1024, false,
                                                     true, broken_body_text}),
                         label_name);

// A file system of its own mounted on a new folder, unmounted when it goes; why_not() says why
// it could not be mounted (mounting needs root). small_disk and ext2_disk are its two ways.
class mounted_disk {
public:
    ~mounted_disk() {
        if (m_mounted) {
            ::umount2(m_where.c_str(), MNT_DETACH);
        }
    }
    mounted_disk(const mounted_disk&) = delete;
    mounted_disk& operator=(const mounted_disk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why_not() const { return m_why; }

protected:
    explicit mounted_disk(std::string where) : m_where(std::move(where)) {
        std::filesystem::create_directory(m_where);
    }

    const std::string& where() const { return m_where; }
    // Records the mount's outcome: mounted when `why` is empty.
    void mounted_unless(std::string why) {
        m_mounted = why.empty();
        m_why = std::move(why);
    }

private:
    std::string m_where;
    bool m_mounted = false;
    std::string m_why;
};

// A tmpfs of `options` ("size=256k", "nr_inodes=12").
class small_disk : public mounted_disk {
public:
    small_disk(std::string folder, const std::string& options) : mounted_disk(std::move(folder)) {
        const bool done =
            ::mount("tmpfs", where().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        mounted_unless(done ? "" : std::strerror(errno));
    }
};

// A batch exported again, larger, into a folder of a disk that fills up part-way: every name
// holds a whole file, the new one when its write succeeded, else the earlier one or nothing.
TEST_F(FileService, ABatchOntoAFullDiskLeavesOnlyWholeFiles) {
    const small_disk disk(folder / "disk", "size=256k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here: " << disk.why_not();
    }
    const auto row = [this](int n) { return folder / ("disk/row-" + std::to_string(n) + ".svg"); };
    scope->admit_folder(folder / "disk");
    for (int n = 1; n <= 8; ++n) {
        expect_done(write(row(n), pattern(8 * 1024, n)));
    }
    int written = 0;
    for (int n = 1; n <= 40; ++n) {
        const auto answer = write(row(n), pattern(12 * 1024, 100 + n));
        ASSERT_TRUE(answer);
        const bool done = answer->type == bridge::answer::kind::value;
        written += done ? 1 : 0;
        if (!done) {
            EXPECT_EQ(answer->error, "failed to write bytes to file at path: " + row(n) +
                                         " with error: No space left on device (os error 28)");
        }
        const auto expected = done     ? pattern(12 * 1024, 100 + n)
                              : n <= 8 ? pattern(8 * 1024, n)
                                       : std::string();
        EXPECT_EQ(std::filesystem::exists(row(n)), !expected.empty()) << n;
        EXPECT_EQ(read_text(row(n)), expected) << n;
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 40);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "disk")) {
        EXPECT_EQ(entry.path().filename().string().rfind("row-", 0), 0u) << entry.path();
        ++entries;
    }
    EXPECT_EQ(entries, static_cast<std::size_t>(std::max(written, 8)));
}

// Sets or clears one of a file's attribute flags (FS_IMMUTABLE_FL, FS_APPEND_FL); the error
// number, 0 on success.
int set_attribute(const std::string& path, int flag, bool on) {
    const fd_guard file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    int flags = 0;
    if (!file.valid() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        return errno;
    }
    flags = on ? flags | flag : flags & ~flag;
    return ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
}

// Gives a folder an attribute while it lives, root or not: immutable (no entry may be added,
// removed or renamed in it) or append-only (entries may be added, never removed or renamed);
// the files in it can still be written.
class frozen_folder {
public:
    frozen_folder(std::string path, int flag)
        : m_path(std::move(path)), m_flag(flag), m_error(set_attribute(m_path, flag, true)) {}
    ~frozen_folder() {
        if (m_error == 0) {
            set_attribute(m_path, m_flag, false);
        }
    }
    frozen_folder(const frozen_folder&) = delete;
    frozen_folder& operator=(const frozen_folder&) = delete;

    bool made() const { return m_error == 0; }
    std::string why_not() const { return std::strerror(m_error); }

private:
    std::string m_path;
    int m_flag;
    int m_error;
};

// A batch exported again into a folder where no new file can be made: every existing file is
// replaced in place, every new one is refused with the reason, and nothing else appears.
class NoNewEntry : public FileService {
protected:
    // Mounts a file system of `options` on the folder "disk", lets the page write into it and
    // exports rows 1 to 10 there; false when nothing can be mounted here.
    bool export_first(const std::string& options) {
        disk.emplace(folder / "disk", options);
        if (!disk->mounted()) {
            return false;
        }
        scope->admit_folder(folder / "disk");
        for (int n = 1; n <= 10; ++n) {
            expect_done(write(row(n), pattern(4000, n)));
        }
        return true;
    }

    std::string row(int n) const { return folder / ("disk/row-" + std::to_string(n) + ".svg"); }

    // Exports rows 1 to 12 again, larger, after export_first; `why` is the reason for the two
    // new rows. `before_row` runs before each row's write.
    void export_again(const std::string& why, const std::function<void(int)>& before_row = {}) {
        for (int n = 1; n <= 12; ++n) {
            if (before_row) {
                before_row(n);
            }
            const auto answer = write(row(n), pattern(6000, 100 + n));
            if (n <= 10) {
                expect_done(answer);
                EXPECT_EQ(read_text(row(n)), pattern(6000, 100 + n)) << n;
            } else {
                expect_failure(answer,
                               "failed to open file at path: " + row(n) + " with error: " + why);
                EXPECT_FALSE(std::filesystem::exists(row(n))) << n;
            }
        }
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "disk")) {
            EXPECT_EQ(entry.path().filename().string().rfind("row-", 0), 0u) << entry.path();
            ++entries;
        }
        EXPECT_EQ(entries, 10u);
    }

    std::optional<small_disk> disk;
};

TEST_F(NoNewEntry, ExistingFilesAreReplacedWithNoFreeInode) {
    // The root folder and ten files: not one inode left.
    if (!export_first("size=1m,nr_inodes=11")) {
        GTEST_SKIP() << "cannot mount a small file system here: " << disk->why_not();
    }
    export_again("No space left on device (os error 28)");
}

struct frozen_case {
    const char* label;
    int flag; // the folder's attribute from row 4 on
};

void PrintTo(const frozen_case& c, std::ostream* out) {
    *out << c.label;
}

class FrozenFolder : public NoNewEntry, public testing::WithParamInterface<frozen_case> {};

// Frozen part-way through the batch, as a backup tool or an administrator might: neither kind of
// folder lets a new file take the place of an earlier one, and an append-only one would keep
// every file made in it for good.
TEST_P(FrozenFolder, KeepsExistingFilesReplaceableAndGainsNoEntry) {
    if (!export_first("size=1m")) {
        GTEST_SKIP() << "cannot mount a small file system here: " << disk->why_not();
    }
    if (const frozen_folder probe(folder / "disk", GetParam().flag); !probe.made()) {
        GTEST_SKIP() << "cannot give a folder that attribute here: " << probe.why_not();
    }
    std::optional<frozen_folder> frozen;
    const auto freeze_at_row_4 = [&frozen, this](int n) {
        if (n == 4) {
            frozen.emplace(folder / "disk", GetParam().flag);
            ASSERT_TRUE(frozen->made()) << frozen->why_not();
        }
    };
    export_again("Operation not permitted (os error 1)", freeze_at_row_4);
}

INSTANTIATE_TEST_SUITE_P(Attributes, FrozenFolder,
                         testing::Values(frozen_case{"immutable", FS_IMMUTABLE_FL},
                                         frozen_case{"append-only", FS_APPEND_FL}),
                         label_name);

// An ext2 file system, which has no call to reserve room for a file, in a 2 MiB image on a loop
// device, mounted on the folder "disk".
class ext2_disk : public mounted_disk {
public:
    explicit ext2_disk(const temp_folder& folder) : mounted_disk(folder / "disk") {
        const auto image = folder / "disk.img";
        write_text(image, "");
        std::filesystem::resize_file(image, 2 << 20);
        const int made =
            std::system(("mkfs.ext2 -q -F -m 0 -b 1024 '" + image + "' >/dev/null 2>&1").c_str());
        if (made != 0) {
            mounted_unless(WEXITSTATUS(made) == 127
                               ? "mkfs.ext2 is not installed"
                               : "mkfs.ext2 failed with " + std::to_string(made));
            return;
        }
        const int mounted = std::system(
            ("mount -t ext2 -o loop,nosuid,nodev '" + image + "' '" + where() + "' >/dev/null 2>&1")
                .c_str());
        mounted_unless(mounted == 0 ? "" : "mount -o loop failed with " + std::to_string(mounted));
    }
};

// Fills the disk of `path` with that file, then gives back `room` bytes of it.
void fill_disk_but(const std::string& path, off_t room) {
    const fd_guard file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    ASSERT_TRUE(file.valid());
    const std::string block(64 * 1024, 'f');
    off_t size = 0;
    for (;;) {
        const auto n = ::write(file.get(), block.data(), block.size());
        if (n <= 0) {
            break;
        }
        size += n;
    }
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_GT(size, room);
    ASSERT_EQ(::ftruncate(file.get(), size - room), 0);
    ASSERT_EQ(::fsync(file.get()), 0);
}

// A hard-linked file on a disk with too little room for its new body: the write is refused and
// both names keep every earlier byte, the hole and the zeros among them too; once there is room,
// the same write goes through in place.
TEST_F(FileService, ALinkedFileKeepsItsBytesWhereItsRoomCannotBeReserved) {
    const ext2_disk disk(folder);
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount an ext2 image here: " << disk.why_not();
    }
    const auto target = folder / "disk/code.svg";
    const auto other = folder / "disk/also.svg";
    // 4 KiB, a hole up to 128 KiB, 4 KiB more: 132 KiB on the disk as 8 KiB.
    const auto earlier = pattern(4096, 7) + std::string(124 * 1024, '\0') + pattern(4096, 9);
    {
        const fd_guard file{::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0640)};
        ASSERT_EQ(::pwrite(file.get(), earlier.data(), 4096, 0), 4096);
        ASSERT_EQ(::pwrite(file.get(), earlier.data() + 128 * 1024, 4096, 128 * 1024), 4096);
    }
    ASSERT_EQ(read_text(target), earlier);
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    fill_disk_but(folder / "disk/filler", 64 * 1024);
    scope->admit_file(target);
    const auto body = pattern(300 * 1024, 11);

    expect_failure(write(target, body), "failed to write bytes to file at path: " + target +
                                            " with error: No space left on device (os error 28)");
    EXPECT_EQ(read_text(target), earlier);
    EXPECT_EQ(read_text(other), earlier);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "disk")) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"also.svg", "code.svg", "filler", "lost+found"}));

    std::filesystem::remove(folder / "disk/filler");
    expect_done(write(target, body));
    EXPECT_EQ(read_text(target), body);
    EXPECT_EQ(read_text(other), body);
}

// Runs `run` in a child process as the user `uid` (group `uid` + 1, no other groups): what it
// answers, or why the child gave none.
std::string as_user(uid_t uid, const std::function<std::string()>& run) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const gid_t group = uid + 1;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(2);
        }
        const auto said = run();
        const bool sent =
            ::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(ends[1]);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
        said.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) {
        return "the child ended with " + std::to_string(status);
    }
    return said;
}

struct sticky_case {
    const char* label;
    mode_t mode;       // of the target, someone else's
    std::size_t size;  // of the body
    const char* error; // why the target could not be opened; none for success
};

void PrintTo(const sticky_case& c, std::ostream* out) {
    *out << c.label;
}

class StickyFolder : public FileService, public testing::WithParamInterface<sticky_case> {};

// A shared folder where anyone may add files but only a file's owner may remove or replace it,
// as /tmp: another user's file there that this user may write is written in place, as the
// rename over it is refused, and nothing else is left in the folder.
TEST_P(StickyFolder, LetsAWritableFileOfAnotherUserBeReplacedInPlace) {
    const auto& c = GetParam();
    const small_disk disk(folder / "shared", "size=16m");
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here: " << disk.why_not();
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "shared").c_str(), 01777), 0);
    const auto target = folder / "shared/code.svg";
    const auto earlier = pattern(4096, 7);
    write_text(target, earlier);
    ASSERT_EQ(::chown(target.c_str(), 4322, 4323), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    scope->admit_file(target);
    const auto body = pattern(c.size, 11);

    const auto said = as_user(4321, [&] {
        const auto answer = write(target, body);
        return !answer                                       ? "no answer"
               : answer->type == bridge::answer::kind::value ? "done"
                                                             : answer->error;
    });
    EXPECT_EQ(said, c.error ? open_failure_text(target, c.error) : "done");
    EXPECT_EQ(read_text(target), c.error ? earlier : body);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 4322u);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "shared"), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StickyFolder,
    testing::Values(sticky_case{"a file the user may write", 0666, 9000, nullptr},
                    sticky_case{"a body larger than the write's buffer", 0666, 3 * 1024 * 1024 + 17,
                                nullptr},
                    sticky_case{"a file the user may write but not read", 0622, 9000, nullptr},
                    sticky_case{"a file the user may not write", 0644, 9000,
                                "Permission denied (os error 13)"}),
    label_name);

} // namespace
} // namespace vey::services
