#include "services/updater/download_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vey::services {

namespace fs = std::filesystem;

result<fs::path> make_private_folder(const fs::path& cache, const char* prefix) {
    const auto failed = [&](const std::string& why) {
        return error{"cannot make a private folder in " + cache.string() + ": " + why};
    };
    if (cache.empty()) {
        return failed("the user has no home folder");
    }
    std::error_code made;
    fs::create_directories(cache.parent_path(), made);
    if (made) {
        return failed(made.message());
    }
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        return failed(std::strerror(errno));
    }
    auto pattern = (cache / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return failed(std::strerror(errno));
    }
    return fs::path(pattern);
}

private_folder::private_folder(private_folder&& other) noexcept : m_path(other.keep()) {}

private_folder& private_folder::operator=(private_folder&& other) noexcept {
    if (this != &other) {
        remove();
        m_path = other.keep();
    }
    return *this;
}

void private_folder::remove() {
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
        m_path.clear();
    }
}

result<fd_guard> lock_folder(const fs::path& folder) {
    fd_guard handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.valid() || ::flock(handle.get(), LOCK_EX | LOCK_NB) != 0) {
        return error{"cannot lock " + folder.string() + ": " + std::strerror(errno)};
    }
    return handle;
}

void remove_download_leftovers(const fs::path& cache) {
    std::error_code failed;
    fs::directory_iterator entries(cache, failed);
    if (failed) {
        return;
    }
    for (const auto& entry : entries) {
        if (!entry.path().filename().string().starts_with(download_prefix)) {
            continue;
        }
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        // A download still running in another instance of the program holds the lock.
        if (const auto locked = lock_folder(entry.path())) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace vey::services
