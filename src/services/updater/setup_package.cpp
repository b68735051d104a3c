#include "services/updater/setup_package.hpp"

#include "base/fd_guard.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace vey::services {

namespace {

namespace fs = std::filesystem;

struct archive_closer {
    void operator()(archive* handle) const { ::archive_read_free(handle); }
};
using archive_handle = std::unique_ptr<archive, archive_closer>;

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

// A relative path with no "..", no empty name and no absolute start.
bool safe_entry_path(std::string_view name) {
    const fs::path path(name);
    if (name.empty() || path.is_absolute()) {
        return false;
    }
    return std::none_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == ".."; });
}

// A link target that, from the entry's folder, stays inside the unpacked folder.
bool safe_link(std::string_view entry, std::string_view target) {
    if (target.empty() || fs::path(target).is_absolute()) {
        return false;
    }
    const auto resolved = (fs::path(entry).parent_path() / target).lexically_normal();
    return !resolved.empty() && *resolved.begin() != "..";
}

result<void> write_entry_data(archive* reader, const fs::path& to, mode_t mode) {
    fd_guard out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid()) {
        return error{"cannot write " + to.string() + ": " + std::strerror(errno)};
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = ::archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        if (status != ARCHIVE_OK || ::pwrite(out.get(), block, size, static_cast<off_t>(offset)) !=
                                        static_cast<ssize_t>(size)) {
            return error{invalid_package_text};
        }
    }
}

result<void> unpack_entry(archive* reader, archive_entry* entry, const fs::path& into) {
    const char* raw_name = ::archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (!safe_entry_path(name) || ::archive_entry_hardlink(entry) != nullptr) {
        return error{invalid_package_text};
    }
    const auto target = into / fs::path(name).lexically_normal();
    std::error_code failed;
    fs::create_directories(target.parent_path(), failed);
    switch (::archive_entry_filetype(entry)) {
    case AE_IFDIR:
        fs::create_directories(target, failed);
        return failed ? result<void>(error{invalid_package_text}) : result<void>();
    case AE_IFLNK: {
        const char* link = ::archive_entry_symlink(entry);
        if (!link || !safe_link(name, link) || ::symlink(link, target.c_str()) != 0) {
            return error{invalid_package_text};
        }
        return {};
    }
    case AE_IFREG:
        return write_entry_data(reader, target, (::archive_entry_perm(entry) & 0700) | 0600);
    default:
        return error{invalid_package_text};
    }
}

result<void> unpack_zip(const fs::path& package, const fs::path& into) {
    archive_handle reader(::archive_read_new());
    ::archive_read_support_format_zip(reader.get());
    if (::archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return error{invalid_package_text};
    }
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = ::archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        if (status != ARCHIVE_OK) {
            return error{invalid_package_text};
        }
        if (auto unpacked = unpack_entry(reader.get(), entry, into); !unpacked) {
            return unpacked;
        }
    }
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

result<fs::path> make_private_folder(const char* prefix) {
    auto pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return error{"cannot make a temporary folder: " + std::string(std::strerror(errno))};
    }
    return fs::path(pattern);
}

result<fs::path> prepare_setup(const fs::path& package) {
    const auto kind = kind_of_file(package);
    if (kind == package_kind::unknown) {
        return error{invalid_package_text};
    }
    auto folder = make_private_folder("vey-setup-");
    if (!folder) {
        return std::move(folder).take_error();
    }
    auto setup =
        kind == package_kind::zip ? unpacked_setup(package, *folder) : copy_setup(package, *folder);
    if (!setup) {
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
    }
    return setup;
}

} // namespace vey::services
