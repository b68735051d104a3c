#pragma once

// Making a folder together with any of its parents that are missing, like `mkdir -p`. Every
// folder made here is private to the user (mode 0700, less the umask): the program's data and
// cache folders, and whatever above them is missing, are nobody else's business. Folders that
// exist are left as they are. Any thread; blocks on the file system.

#include <string>

namespace vey {

// Where make_folders stopped: nothing when `code` is 0, else the first folder of the path
// that could not be made (or exists as something else) and the system's error number for it.
struct folder_failure {
    int code = 0;
    std::string folder;

    explicit operator bool() const { return code != 0; }
};

// Makes `path` and each missing folder above it, from the top down. A name on the way that
// exists but is no folder (nor a link to one) fails with ENOTDIR; an empty path with ENOENT.
folder_failure make_folders(const std::string& path);

} // namespace vey
