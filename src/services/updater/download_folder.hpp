#pragma once

// The updater's private folders below the program's cache folder (host_settings::cache_folder):
// a download's "vey-download-XXXXXX" and the started setup's "vey-setup-XXXXXX", each new and
// the user's alone (mode 0700). A running download holds an exclusive flock on its folder, so
// that the start-up clean-up of a second instance leaves it alone. Any thread; every call blocks
// on the file system.

#include "base/fd_guard.hpp"
#include "base/result.hpp"

#include <filesystem>

namespace vey::services {

inline constexpr const char* download_prefix = "vey-download-";
inline constexpr const char* setup_prefix = "vey-setup-";

// A new folder <cache>/<prefix>XXXXXX, mode 0700; the cache folder is made first when missing
// (mode 0700, its parents as usual). Fails with "cannot make a private folder in <cache>: <why>".
result<std::filesystem::path> make_private_folder(const std::filesystem::path& cache,
                                                  const char* prefix);

// Owns a folder and removes it with everything in it when it goes, unless it was kept.
class private_folder {
public:
    private_folder() = default;
    explicit private_folder(std::filesystem::path path) : m_path(std::move(path)) {}
    ~private_folder() { remove(); }
    private_folder(private_folder&& other) noexcept;
    private_folder& operator=(private_folder&& other) noexcept;
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Removes it now (nothing when it is empty or kept).
    void remove();
    // Leaves the folder to someone else; it stays when this goes.
    std::filesystem::path keep() { return std::exchange(m_path, {}); }

private:
    std::filesystem::path m_path;
};

// An exclusive flock on the folder, held until the descriptor closes; fails when another holds it.
result<fd_guard> lock_folder(const std::filesystem::path& folder);

// Removes the download folders earlier runs left in the cache folder: entries named
// download_prefix... that are real folders (not links) owned by the user and that nobody holds
// locked. Anything else stays.
void remove_download_leftovers(const std::filesystem::path& cache);

} // namespace vey::services
