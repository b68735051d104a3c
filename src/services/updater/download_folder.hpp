#pragma once

// The updater's private folders below the program's cache folder (host_settings::cache_folder):
// a download's "vey-download-XXXXXX" and a prepared setup's "vey-setup-XXXXXX", each new and the
// user's alone (mode 0700). Whoever uses such a folder holds an exclusive flock on it for as long
// as it does (a download while it runs; a setup from the moment it is prepared, and the started
// setup program itself, which inherits the lock), so that the start-up clean-up of another
// instance leaves it alone. A folder is made under a name of its own ("vey-new-XXXXXX"), locked,
// and only then given its name, so there is no moment in which it bears its name unlocked. Any
// thread; every call blocks on the file system.

#include "base/fd_guard.hpp"
#include "base/result.hpp"

#include <filesystem>

namespace vey::services {

inline constexpr const char* download_prefix = "vey-download-";
inline constexpr const char* setup_prefix = "vey-setup-";
// What a folder is called between being made and being locked.
inline constexpr const char* unlocked_prefix = "vey-new-";

// Owns a folder and the lock on it: when this goes the folder is removed with everything in it,
// and then the lock let go, unless it was kept.
class private_folder {
public:
    private_folder() = default;
    private_folder(std::filesystem::path path, fd_guard lock)
        : m_path(std::move(path)), m_lock(std::move(lock)) {}
    ~private_folder() { remove(); }
    private_folder(private_folder&& other) noexcept;
    private_folder& operator=(private_folder&& other) noexcept;
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The descriptor holding the lock (open on the folder, close-on-exec); -1 when there is none.
    int lock_descriptor() const { return m_lock.get(); }
    // Removes it now, then lets the lock go (nothing when it is empty or kept).
    void remove();
    // Leaves the folder to someone else: it stays, and this process's descriptor of the lock is
    // closed (a process that inherited it still holds the lock).
    std::filesystem::path keep();

private:
    std::filesystem::path m_path;
    fd_guard m_lock;
};

// A new folder <cache>/<prefix>XXXXXX, mode 0700, that the caller holds locked; the cache folder
// and any missing parents are made first (mode 0700, base/folders.hpp). Fails with "cannot make a
// private folder in <cache>: <why>".
result<private_folder> make_private_folder(const std::filesystem::path& cache, const char* prefix);

// An exclusive flock on the folder, held until the descriptor closes; fails when another holds it.
result<fd_guard> lock_folder(const std::filesystem::path& folder);

// Removes what earlier runs left in the cache folder: entries named download_prefix...,
// setup_prefix... or unlocked_prefix... that are real folders (not links) owned by the user and
// that nobody holds locked (a download, a setup being prepared or a setup program still running
// holds its lock). Anything else stays.
void remove_leftovers(const std::filesystem::path& cache);

} // namespace vey::services
