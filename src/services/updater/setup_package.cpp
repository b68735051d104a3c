#include "services/updater/setup_package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vey::services {

namespace {

namespace fs = std::filesystem;

struct reader_closer {
    void operator()(archive* handle) const { ::archive_read_free(handle); }
};
struct writer_closer {
    void operator()(archive* handle) const { ::archive_write_free(handle); }
};
using reader_handle = std::unique_ptr<archive, reader_closer>;
using writer_handle = std::unique_ptr<archive, writer_closer>;

std::array<std::uint8_t, 4> first_bytes_of(const fs::path& file) {
    std::array<std::uint8_t, 4> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    return head;
}

package_kind kind_of_file(const fs::path& file) {
    std::error_code ignored;
    const auto size = fs::file_size(file, ignored);
    const auto head = first_bytes_of(file);
    return package_kind_of({head.data(), std::min<std::uintmax_t>(size, head.size())});
}

// Refuses what the disk writer would not refuse by itself: hard links and special files. A
// file keeps its owner's execute bit (the setup needs it) and is the owner's to read and write.
bool admit(archive_entry* entry) {
    if (::archive_entry_hardlink(entry) != nullptr) {
        return false;
    }
    switch (::archive_entry_filetype(entry)) {
    case AE_IFREG:
        ::archive_entry_set_perm(entry, (::archive_entry_perm(entry) & 0100) | 0600);
        return true;
    case AE_IFDIR:
        ::archive_entry_set_perm(entry, 0700);
        return true;
    case AE_IFLNK:
        return true;
    default:
        return false;
    }
}

result<void> copy_entry_data(archive* reader, archive* writer) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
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
result<void> unpack_here(const fs::path& package) {
    reader_handle reader(::archive_read_new());
    ::archive_read_support_format_zip(reader.get());
    writer_handle writer(::archive_write_disk_new());
    ::archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                       ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                       ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    if (::archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return error{invalid_package_text};
    }
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = ::archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return ::archive_write_close(writer.get()) == ARCHIVE_OK
                       ? result<void>()
                       : result<void>(error{invalid_package_text});
        }
        if (status != ARCHIVE_OK || !admit(entry) ||
            ::archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return error{invalid_package_text};
        }
        if (auto copied = copy_entry_data(reader.get(), writer.get()); !copied) {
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
result<void> unpack_zip(const fs::path& package, const fs::path& into) {
    result<void> outcome;
    std::thread([&] {
        if (::unshare(CLONE_FS) != 0 || ::chdir(into.c_str()) != 0) {
            outcome = error{"cannot unpack into " + into.string() + ": " + std::strerror(errno)};
            return;
        }
        outcome = unpack_here(package);
    }).join();
    return outcome;
}

// The setup program among the unpacked files: ".run" names first, then by path.
std::optional<fs::path> find_setup(const fs::path& folder) {
    std::vector<fs::path> candidates;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_symlink() && item.is_regular_file() &&
            kind_of_file(item.path()) == package_kind::setup) {
            candidates.push_back(item.path());
        }
    }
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

result<fs::path> copy_setup(const fs::path& package, const fs::path& folder) {
    const auto setup = folder / "vey-setup.run";
    std::error_code failed;
    fs::copy_file(package, setup, failed);
    if (failed || ::chmod(setup.c_str(), 0700) != 0) {
        return error{"cannot write " + setup.string() + ": " + failed.message()};
    }
    return setup;
}

result<fs::path> unpacked_setup(const fs::path& package, const fs::path& folder) {
    if (auto unpacked = unpack_zip(package, folder); !unpacked) {
        return std::move(unpacked).take_error();
    }
    const auto setup = find_setup(folder);
    if (!setup || ::chmod(setup->c_str(), 0700) != 0) {
        return error{invalid_package_text};
    }
    return *setup;
}

} // namespace

package_kind package_kind_of(std::span<const std::uint8_t> first_bytes) {
    const auto starts = [&](std::string_view magic) {
        return first_bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), first_bytes.begin(),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    if (starts("PK\x03\x04")) {
        return package_kind::zip;
    }
    if (starts("#!") || starts("\x7f"
                               "ELF")) {
        return package_kind::setup;
    }
    return package_kind::unknown;
}

result<prepared_setup> prepare_setup(const fs::path& package, const fs::path& cache) {
    const auto kind = kind_of_file(package);
    if (kind == package_kind::unknown) {
        return error{invalid_package_text};
    }
    auto made = make_private_folder(cache, setup_prefix);
    if (!made) {
        return std::move(made).take_error();
    }
    private_folder folder(*made);
    auto setup = kind == package_kind::zip ? unpacked_setup(fs::absolute(package), folder.path())
                                           : copy_setup(package, folder.path());
    if (!setup) {
        return std::move(setup).take_error();
    }
    return prepared_setup{std::move(folder), std::move(setup).value()};
}

result<void> check_startable(const fs::path& setup) {
    const auto refused = [&](const std::string& why) {
        return error{"cannot start " + setup.string() + ": " + why};
    };
    struct statvfs mounted {};
    if (::statvfs(setup.c_str(), &mounted) != 0) {
        return refused(std::strerror(errno));
    }
    if ((mounted.f_flag & ST_NOEXEC) != 0) {
        return refused("its file system does not allow programs to run");
    }
    if (::access(setup.c_str(), X_OK) != 0) {
        return refused(std::strerror(errno));
    }
    return {};
}

} // namespace vey::services
