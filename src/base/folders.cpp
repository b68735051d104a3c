/*
 * Walks the path's prefixes from the top down, making each with mkdir and accepting one that
 * already exists as a folder.
 */
#include "base/folders.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace vey {

folder_failure make_folders(const std::string& path) {
    if (path.empty()) {
        return {ENOENT, path};
    }
    // Each prefix up to a "/" (never the root alone), then the whole path.
    for (auto end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const auto prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0) {
            const int failure = errno;
            struct stat info {};
            if (failure != EEXIST) {
                return {failure, prefix};
            }
            // EEXIST alone does not prove a folder: stat follows links, so a link to a folder
            // passes, while a file or a dangling link answers ENOTDIR.
            if (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                return {ENOTDIR, prefix};
            }
        }
        // For "/a/b" the loop tries "/a", then, with end at npos, "/a/b", and stops.
        if (end == std::string::npos) {
            return {};
        }
    }
}

} // namespace vey
