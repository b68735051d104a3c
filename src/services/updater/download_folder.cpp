/*
 * Makes, locks, hands over and clears away the updater's private folders. make_private_folder
 * creates a folder under a temporary name, locks it through lock_folder and only then renames it,
 * returning a private_folder that owns both. remove_leftovers uses the same lock to tell folders
 * in use from those left behind.
 */
#include "services/updater/download_folder.hpp"

#include "base/folders.hpp"
#include "base/os_error.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vey::services {

namespace fs = std::filesystem;

namespace {

// A folder of another instance may take a made folder's name, or that instance's clean-up the
// folder in the moment before it is locked; each is only a reason to try again.
constexpr int making_attempts = 8;

bool is_leftover_name(const std::string& name) {
    for (const auto* prefix : {download_prefix, setup_prefix, unlocked_prefix}) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

result<private_folder> make_private_folder(const fs::path& cache, const char* prefix) {
    const auto failed = [&](const std::string& why) {
        return error{"cannot make a private folder in " + cache.string() + ": " + why};
    };
    if (cache.empty()) {
        return failed("the user has no home folder");
    }
    if (const auto made = make_folders(cache.string())) {
        return failed(os_error_reason(made.code));
    }
    std::string why;
    for (int attempt = 0; attempt < making_attempts; ++attempt) {
        auto unlocked = (cache / (std::string(unlocked_prefix) + "XXXXXX")).string();
        // mkdtemp replaces the six X with random characters and creates the folder with mode 0700;
        // a failure here is not retried.
        if (::mkdtemp(unlocked.data()) == nullptr) {
            return failed(os_error_reason(errno));
        }
        auto locked = lock_folder(unlocked);
        if (!locked) {
            why = locked.error_text();
            ::rmdir(unlocked.c_str()); // or a clean-up takes it
            continue;
        }
        // The last six characters are the random part, so "vey-new-abc123" becomes, for example,
        // "vey-download-abc123".
        const auto named =
            cache / (prefix + unlocked.substr(unlocked.size() - 6)); // the same random part
        // RENAME_NOREPLACE fails rather than replace a folder that already bears the name; the
        // unlocked folder is then removed and another attempt made.
        if (::renameat2(AT_FDCWD, unlocked.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) !=
            0) {
            why = os_error_reason(errno);
            ::rmdir(unlocked.c_str());
            continue;
        }
        return private_folder(named, std::move(locked).value());
    }
    // After the last attempt, `why` holds the reason that attempt's lock or rename failed.
    return failed(why);
}

private_folder::private_folder(private_folder&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_lock(std::move(other.m_lock)) {}

private_folder& private_folder::operator=(private_folder&& other) noexcept {
    if (this != &other) {
        // The folder this object held is removed before it takes over the other's.
        remove();
        m_path = std::exchange(other.m_path, {});
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

void private_folder::remove() {
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
        // Clearing the path makes a second remove, or the destructor after it, do nothing; removal
        // errors are ignored.
        m_path.clear();
    }
    m_lock.reset();
}

fs::path private_folder::keep() {
    // The path is cleared so that the destructor leaves the folder in place.
    m_lock.reset();
    return std::exchange(m_path, {});
}

result<fd_guard> lock_folder(const fs::path& folder) {
    // O_NOFOLLOW refuses a symbolic link and O_DIRECTORY anything but a folder. LOCK_NB makes
    // flock fail at once, rather than wait, when another holds the lock.
    fd_guard handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.valid() || ::flock(handle.get(), LOCK_EX | LOCK_NB) != 0) {
        return error{"cannot lock " + folder.string() + ": " + os_error_reason(errno)};
    }
    return handle;
}

void remove_leftovers(const fs::path& cache) {
    std::error_code failed;
    fs::directory_iterator entries(cache, failed);
    // A cache folder that cannot be read, or does not exist, leaves nothing to remove.
    if (failed) {
        return;
    }
    for (const auto& entry : entries) {
        if (!is_leftover_name(entry.path().filename().string())) {
            continue;
        }
        struct stat info {};
        // lstat looks at the entry itself, so a link is never followed into a folder elsewhere.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        // Removed while locked, so that no one can take the folder up in between.
        if (const auto locked = lock_folder(entry.path())) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace vey::services
