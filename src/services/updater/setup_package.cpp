/*
 * Turns a downloaded package into a setup program inside a new private folder, and separately
 * checks that the system could start such a program. prepare_setup sorts the package by its first
 * four bytes. A ZIP goes to unpack_zip, which runs unpack_here on a thread whose working folder is
 * the new folder; find_setup then picks the program among the unpacked files. A script or ELF file
 * is copied piece by piece by copy_setup instead. check_startable needs only the resulting path:
 * it looks at the mount flags and the execute permission, then at the script's first line or at
 * the ELF header and program headers, compared with the running program's own header.
 */
#include "services/updater/setup_package.hpp"

#include "base/fd_guard.hpp"
#include "base/fd_io.hpp"
#include "base/handle.hpp"
#include "base/os_error.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace vey::services {

namespace {

namespace fs = std::filesystem;

// Size of the buffer copy_setup reads into, so each look at the stop token falls between two reads
// of at most a quarter of a MiB.
constexpr std::size_t piece_size = 256 * 1024;

using reader_handle = handle<archive, ::archive_read_free>;
using writer_handle = handle<archive, ::archive_write_free>;

// What a package is, told by its first bytes.
enum class package_kind { zip, setup, unknown };

package_kind package_kind_of(std::span<const std::uint8_t> first_bytes) {
    // Bytes are compared as unsigned values, so "\x7f" matches 0x7f whatever the signedness of
    // char; a span shorter than a prefix never matches it.
    const auto starts = [&](std::string_view magic) {
        return first_bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), first_bytes.begin(),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    if (starts("PK\x03\x04")) {
        return package_kind::zip;
    }
    // The literal is split so that the hex escape ends before "ELF"; written as one literal, the E
    // and F would be read as further hex digits of the escape.
    if (starts("#!") || starts("\x7f"
                               "ELF")) {
        return package_kind::setup;
    }
    return package_kind::unknown;
}

// Bytes the stream cannot supply stay zero, so the array alone cannot tell a short file from one
// whose head holds zeros; kind_of_file trims it by the file size.
std::array<std::uint8_t, 4> first_bytes_of(const fs::path& file) {
    std::array<std::uint8_t, 4> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    return head;
}

// When file_size fails it returns the largest uintmax_t, so the min keeps all four bytes; a file
// holding just "#!" gives a two-byte span and still counts as a setup.
package_kind kind_of_file(const fs::path& file) {
    std::error_code ignored;
    const auto size = fs::file_size(file, ignored);
    const auto head = first_bytes_of(file);
    return package_kind_of({head.data(), std::min<std::uintmax_t>(size, head.size())});
}

// Refuses what the disk writer would not refuse by itself: hard links and special files. A
// file keeps its owner's execute bit (the setup needs it) and is the owner's to read and write.
bool admit(archive_entry* entry) {
    // A hard-link entry is refused whatever its file type, before the switch looks at the type.
    if (::archive_entry_hardlink(entry) != nullptr) {
        return false;
    }
    switch (::archive_entry_filetype(entry)) {
    // Example: an entry with mode 0755 gets (0755 & 0100) | 0600 = 0700, and one with 0644 gets
    // 0600.
    case AE_IFREG:
        ::archive_entry_set_perm(entry, (::archive_entry_perm(entry) & 0100) | 0600);
        return true;
    // Directories are made 0700 so the owner can always create the entries that follow inside
    // them.
    case AE_IFDIR:
        ::archive_entry_set_perm(entry, 0700);
        return true;
    // Links are written as they stand; the writer's secure-symlinks option refuses later entries
    // that would be written through them.
    case AE_IFLNK:
        return true;
    // Character and block devices, fifos and sockets end up here.
    default:
        return false;
    }
}

// Each block is written at the offset the reader reports for it; any status other than OK from
// either side, warnings included, counts as a bad package.
result<void> copy_entry_data(archive* reader, archive* writer, const std::stop_token& stop) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        if (stop.stop_requested()) {
            return error{setup_stopped_text};
        }
        const int status = ::archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        if (status != ARCHIVE_OK ||
            ::archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            return error{invalid_package_text};
        }
    }
}

// Unpacks into the working folder, which the disk writer's checks are relative to: an entry may
// not climb out of it, start at the root, or pass through a link on its way.
result<void> unpack_here(const fs::path& package, const std::stop_token& stop) {
    // Only the ZIP format is enabled on the reader, so an archive of any other kind fails at open
    // or at its first header.
    reader_handle reader(::archive_read_new());
    ::archive_read_support_format_zip(reader.get());
    writer_handle writer(::archive_write_disk_new());
    ::archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                       ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                       ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    // 64 KiB is the reader's block size for the file.
    if (::archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return error{invalid_package_text};
    }
    for (;;) {
        if (stop.stop_requested()) {
            return error{setup_stopped_text};
        }
        archive_entry* entry = nullptr;
        const int status = ::archive_read_next_header(reader.get(), &entry);
        // Closing the writer finishes what it still holds for the entries written so far; the
        // unpacking succeeds only if the close does.
        if (status == ARCHIVE_EOF) {
            return ::archive_write_close(writer.get()) == ARCHIVE_OK
                       ? result<void>()
                       : result<void>(error{invalid_package_text});
        }
        // An unreadable header, an entry admit refuses, and one the writer's secure options refuse
        // all end the unpacking with the same text.
        if (status != ARCHIVE_OK || !admit(entry) ||
            ::archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return error{invalid_package_text};
        }
        // A stop is passed on unchanged, so the caller can tell setup_stopped_text apart from a
        // bad package.
        if (auto copied = copy_entry_data(reader.get(), writer.get(), stop); !copied) {
            return copied;
        }
        if (::archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return error{invalid_package_text};
        }
    }
}

// The disk writer works relative to the working folder, which belongs to the whole process; a
// thread of its own, with a working folder of its own, unpacks so that no other thread sees it
// change.
result<void> unpack_zip(const fs::path& package, const fs::path& into,
                        const std::stop_token& stop) {
    const auto refused = [&](const std::string& why) {
        return error{"cannot unpack into " + into.string() + ": " + why};
    };
    result<void> outcome;
    try {
        // The lambda captures by reference; joining before the function returns keeps package,
        // into, stop and outcome alive for as long as the thread uses them.
        std::thread([&] {
            // unshare(CLONE_FS) gives this thread its own working folder, so the chdir moves only
            // this thread; if either call fails, errno's reason is told and nothing is unpacked.
            if (::unshare(CLONE_FS) != 0 || ::chdir(into.c_str()) != 0) {
                outcome = refused(os_error_reason(errno));
                return;
            }
            outcome = unpack_here(package, stop);
        }).join();
    } catch (const std::system_error& failed) {
        return refused(failed.code().message());
    }
    return outcome;
}

// The setup program among the unpacked files: ".run" names first, then by path.
std::optional<fs::path> find_setup(const fs::path& folder) {
    // Links are skipped even when they lead to a setup program, so the choice is always a regular
    // file; the iterator does not descend into linked folders by default.
    std::vector<fs::path> candidates;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_symlink() && item.is_regular_file() &&
            kind_of_file(item.path()) == package_kind::setup) {
            candidates.push_back(item.path());
        }
    }
    // Example: {b/setup, c/y.run, a/x.run} sorts to a/x.run, c/y.run, b/setup, so front() is
    // a/x.run.
    std::sort(candidates.begin(), candidates.end(), [](const fs::path& a, const fs::path& b) {
        const bool a_run = a.extension() == ".run";
        const bool b_run = b.extension() == ".run";
        return a_run != b_run ? a_run : a < b;
    });
    if (candidates.empty()) {
        return std::nullopt;
    }
    return candidates.front();
}

// Piece by piece, so that a stop is seen between two pieces.
result<fs::path> copy_setup(const fs::path& package, const fs::path& folder,
                            const std::stop_token& stop) {
    // The name is fixed; O_EXCL below turns an existing file of that name into a failure instead
    // of overwriting it.
    const auto setup = folder / "vey-setup.run";
    const auto failed = [&](int code) {
        return error{"cannot write " + setup.string() + ": " + os_error_reason(code)};
    };
    const fd_guard in(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    const fd_guard out(::open(setup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
    // Both opens run before the test, so when both fail errno holds the reason of the second one.
    if (!in.valid() || !out.valid()) {
        return failed(errno);
    }
    std::vector<char> piece(piece_size);
    for (;;) {
        if (stop.stop_requested()) {
            return error{setup_stopped_text};
        }
        // A read interrupted by a signal is retried; zero bytes means the end of the package.
        const auto got = ::read(in.get(), piece.data(), piece.size());
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(errno);
        }
        // write_all returns a nonzero errno value on failure, which names the reason.
        if (const int why = write_all(out.get(), piece.data(), static_cast<std::size_t>(got))) {
            return failed(why);
        }
    }
    // The mode given to open is narrowed by the umask; fchmod sets exactly 0700.
    if (::fchmod(out.get(), 0700) != 0) {
        return failed(errno);
    }
    return setup;
}

result<fs::path> unpacked_setup(const fs::path& package, const fs::path& folder,
                                const std::stop_token& stop) {
    // The error is returned as it is, keeping either "cannot unpack into" or the stop text.
    if (auto unpacked = unpack_zip(package, folder, stop); !unpacked) {
        return std::move(unpacked).take_error();
    }
    const auto setup = find_setup(folder);
    // chmod makes the chosen file executable even when its entry had no execute bit; find_setup
    // chose it by its content, not by its mode.
    if (!setup || ::chmod(setup->c_str(), 0700) != 0) {
        return error{invalid_package_text};
    }
    return *setup;
}

// How much of a script's first line the system reads for its interpreter.
constexpr std::size_t script_line_limit = 256;

// Up to `limit` bytes from the start of the file (fewer when it is shorter or unreadable).
std::string read_start(const fs::path& file, std::size_t limit) {
    // gcount gives how many bytes were actually read, so a short or unreadable file yields a
    // shorter or empty string.
    std::string bytes(limit, '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

// Why a file named as an interpreter cannot be run, or nothing when it can.
std::optional<std::string> unrunnable(const std::string& program) {
    // stat follows links, so an interpreter given as a link is judged by its target.
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0) {
        return os_error_reason(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::string("it is not a file");
    }
    if (::access(program.c_str(), X_OK) != 0) {
        return os_error_reason(errno);
    }
    return std::nullopt;
}

using refusal = std::function<error(const std::string&)>;

// "#!", blanks, then the interpreter up to the next blank or the line's end.
result<void> script_loadable(const std::string& head, const refusal& refused) {
    // Example: head "#! /bin/sh -e\n" gives line " /bin/sh -e", from 1 and interpreter "/bin/sh".
    // Without a newline, npos - 2 stays huge and substr takes the rest of head.
    const auto line = std::string_view(head).substr(2, head.find('\n') - 2);
    const auto from = line.find_first_not_of(" \t");
    const auto interpreter =
        from == std::string_view::npos
            ? std::string()
            : std::string(line.substr(from, line.find_first_of(" \t", from) - from));
    if (interpreter.empty()) {
        return refused("its first line names no interpreter");
    }
    if (const auto why = unrunnable(interpreter)) {
        return refused("its interpreter " + interpreter + " cannot be run: " + *why);
    }
    return {};
}

// The identification and header of an ELF file of either class, in the running byte order.
struct elf_facts {
    unsigned char elf_class = 0;
    unsigned char byte_order = 0;
    std::uint16_t type = 0;
    std::uint16_t machine = 0;
    std::uint64_t program_headers = 0; // offset
    std::uint16_t program_header_size = 0;
    std::uint16_t program_header_count = 0;
};

// The header fields of one class (Elf64_Ehdr or Elf32_Ehdr), when `bytes` hold a whole header.
template <class Header> void read_elf_header(const std::string& bytes, elf_facts& facts) {
    // A file shorter than the header leaves type at 0, which elf_loadable refuses as "not a
    // complete program".
    if (bytes.size() < sizeof(Header)) {
        return;
    }
    // memcpy avoids alignment and aliasing concerns; the fields come out in the running byte
    // order, which is why elf_loadable checks the file's byte order before relying on machine and
    // type.
    Header header;
    std::memcpy(&header, bytes.data(), sizeof header);
    facts.type = header.e_type;
    facts.machine = header.e_machine;
    facts.program_headers = header.e_phoff;
    facts.program_header_size = header.e_phentsize;
    facts.program_header_count = header.e_phnum;
}

std::optional<elf_facts> read_elf_facts(const std::string& bytes) {
    // A class that is neither 32 nor 64 bit leaves the header fields zero and so type 0.
    if (bytes.size() < EI_NIDENT || !bytes.starts_with(ELFMAG)) {
        return std::nullopt;
    }
    elf_facts facts;
    facts.elf_class = static_cast<unsigned char>(bytes[EI_CLASS]);
    facts.byte_order = static_cast<unsigned char>(bytes[EI_DATA]);
    if (facts.elf_class == ELFCLASS64) {
        read_elf_header<Elf64_Ehdr>(bytes, facts);
    } else if (facts.elf_class == ELFCLASS32) {
        read_elf_header<Elf32_Ehdr>(bytes, facts);
    }
    return facts;
}

// The program interpreter (PT_INTERP) an ELF file of the running kind names: empty for none,
// nullopt when its program headers cannot be read.
std::optional<std::string> program_interpreter(std::ifstream& in, const elf_facts& facts) {
    const bool wide = facts.elf_class == ELFCLASS64;
    // An entry size that does not match the class is accepted only when there are no entries at
    // all, which means no interpreter.
    if (facts.program_header_size != (wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr))) {
        return facts.program_header_count == 0 ? std::optional<std::string>("") : std::nullopt;
    }
    for (std::uint16_t i = 0; i < facts.program_header_count; ++i) {
        std::uint64_t type = 0, offset = 0, size = 0;
        // Each entry's offset is computed in 64 bits: the table offset plus index times entry
        // size.
        in.seekg(static_cast<std::streamoff>(facts.program_headers +
                                             std::uint64_t(i) * facts.program_header_size));
        if (wide) {
            Elf64_Phdr header;
            in.read(reinterpret_cast<char*>(&header), sizeof header);
            type = header.p_type, offset = header.p_offset, size = header.p_filesz;
        } else {
            Elf32_Phdr header;
            in.read(reinterpret_cast<char*>(&header), sizeof header);
            type = header.p_type, offset = header.p_offset, size = header.p_filesz;
        }
        // A seek or read past the end of the file leaves the stream failed and counts as
        // unreadable.
        if (!in) {
            return std::nullopt;
        }
        if (type != PT_INTERP) {
            continue;
        }
        // The path needs at least one character plus its terminating NUL, and is bounded by
        // PATH_MAX.
        if (size < 2 || size > PATH_MAX) {
            return std::nullopt;
        }
        std::string path(size, '\0');
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(path.data(), static_cast<std::streamsize>(size));
        if (!in || path.back() != '\0') {
            return std::nullopt;
        }
        // The string is trimmed at its first NUL, so a NUL inside the path shortens it.
        path.resize(std::strlen(path.c_str()));
        return path;
    }
    // No PT_INTERP entry means a program that loads without an interpreter, told apart from
    // failure by an empty string.
    return std::string();
}

// The running program's own identification, which a setup program must share to be loaded.
const std::optional<elf_facts>& own_elf_facts() {
    // Read once on first use. If /proc/self/exe cannot be read, this is nullopt and elf_loadable
    // skips the comparison with the running program.
    static const auto facts = read_elf_facts(read_start("/proc/self/exe", sizeof(Elf64_Ehdr)));
    return facts;
}

result<void> elf_loadable(const fs::path& setup, const refusal& refused) {
    // Opened for program_interpreter, which seeks within it to the program headers.
    std::ifstream in(setup, std::ios::binary);
    const auto facts = read_elf_facts(read_start(setup, sizeof(Elf64_Ehdr)));
    const auto& own = own_elf_facts();
    if (!facts || facts->type == 0) {
        return refused("it is not a complete program");
    }
    // Class, byte order and machine must all match the running program for the system to load the
    // setup here.
    if (own && (facts->elf_class != own->elf_class || facts->byte_order != own->byte_order ||
                facts->machine != own->machine)) {
        return refused("it is built for another processor");
    }
    if (facts->type != ET_EXEC && facts->type != ET_DYN) {
        return refused("it is not a program");
    }
    const auto interpreter = program_interpreter(in, *facts);
    if (!interpreter) {
        return refused("its program headers cannot be read");
    }
    if (interpreter->empty()) {
        return {};
    }
    if (const auto why = unrunnable(*interpreter)) {
        return refused("its program interpreter " + *interpreter + " cannot be run: " + *why);
    }
    return {};
}

} // namespace

// The package path is made absolute because the unpacking thread changes its working folder, where
// a relative path would no longer lead to the package.
result<prepared_setup> prepare_setup(const fs::path& package, const fs::path& cache,
                                     std::stop_token stop) {
    const auto kind = kind_of_file(package);
    if (kind == package_kind::unknown) {
        return error{invalid_package_text};
    }
    // When a later step fails, returning the error lets `folder` go, and with it the folder, as
    // prepare_setup's declaration states.
    auto made = make_private_folder(cache, setup_prefix);
    if (!made) {
        return std::move(made).take_error();
    }
    auto folder = std::move(made).value();
    auto setup = kind == package_kind::zip
                     ? unpacked_setup(fs::absolute(package), folder.path(), stop)
                     : copy_setup(package, folder.path(), stop);
    if (!setup) {
        return std::move(setup).take_error();
    }
    return prepared_setup{std::move(folder), std::move(setup).value()};
}

result<void> check_startable(const fs::path& setup) {
    const auto refused = [&](const std::string& why) {
        return error{"cannot start " + setup.string() + ": " + why};
    };
    // statvfs looks at the file system the setup lies on; a noexec mount would refuse to run it
    // even with its execute bit set.
    struct statvfs mounted {};
    if (::statvfs(setup.c_str(), &mounted) != 0) {
        return refused(os_error_reason(errno));
    }
    if ((mounted.f_flag & ST_NOEXEC) != 0) {
        return refused("its file system does not allow programs to run");
    }
    if (::access(setup.c_str(), X_OK) != 0) {
        return refused(os_error_reason(errno));
    }
    // 256 bytes is enough for a script's first line as the system reads it, and for a whole ELF
    // header of either class.
    const auto head = read_start(setup, script_line_limit);
    if (head.starts_with("#!")) {
        return script_loadable(head, refused);
    }
    if (head.starts_with(ELFMAG)) {
        return elf_loadable(setup, refused);
    }
    // A file that is neither a script nor ELF is judged by the mount and permission checks alone.
    return {};
}

} // namespace vey::services
