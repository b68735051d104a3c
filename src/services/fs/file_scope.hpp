#pragma once

// The paths that the file service may read and write in this run. Empty at start, filled only
// by the dialog service, never shrinks, never stored. Thread-safe: admission and checks do not
// interleave.
//
// Paths are compared after lexical normalisation, so "..", "." and repeated separators cannot
// lead out of what was chosen: "/chosen/dir/../x" is "/chosen/x", which is not inside
// "/chosen/dir". Only absolute paths are ever allowed.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace vey::services {

class file_scope {
public:
    void admit_file(std::string_view path);
    // The folder itself and every entry directly inside it, not deeper.
    void admit_folder(std::string_view path);
    bool allows(std::string_view path) const;

private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_files;
    std::set<std::string, std::less<>> m_folders;
};

// "forbidden path: <path>"
std::string forbidden_path_text(std::string_view path);

} // namespace vey::services
