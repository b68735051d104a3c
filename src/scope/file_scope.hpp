#pragma once

// The paths that the file service may read and write in this run: one scope a run, made at
// registration and shared by the dialog service, which alone fills it, and the file service,
// which checks every path against it. Empty at start, never shrinks, never stored. Thread-safe:
// admission and checks do not interleave.
//
// Paths are compared after lexical normalisation, so "..", "." and repeated separators cannot
// lead out of what was chosen: "/chosen/dir/../x" is "/chosen/x", which is not inside
// "/chosen/dir". Only absolute paths are ever allowed.
//
// The text alone cannot see links on the disk: locate() names the folder and the one entry in
// it that an allowed path stands for, and the file service opens that entry relative to the
// folder without following a link (services/fs/scoped_file.hpp), so a link inside a chosen
// folder never leads out of it.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vey {

// An allowed path as the disk sees it: a folder (normalised, absolute) and one entry directly
// inside it, a single path component that is never "." or "..". An empty name stands for the
// chosen folder itself.
struct scoped_entry {
    std::string folder;
    std::string name;
};

class file_scope {
public:
    void admit_file(std::string_view path);
    // The folder itself and every entry directly inside it, not deeper.
    void admit_folder(std::string_view path);
    bool allows(std::string_view path) const { return locate(path).has_value(); }
    // The entry an allowed path stands for; nullopt when the path is not allowed.
    std::optional<scoped_entry> locate(std::string_view path) const;

private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_files;
    std::set<std::string, std::less<>> m_folders;
};

// "forbidden path: <path>"
std::string forbidden_path_text(std::string_view path);

} // namespace vey
