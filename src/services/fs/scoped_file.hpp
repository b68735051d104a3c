#pragma once

// Opening what the file scope located (scope/file_scope.hpp) so that the disk cannot lead
// out of it. The folder is opened by its chosen path (a link in that path was the user's
// choice); the entry is opened relative to it as one path component, with no link followed and
// without blocking on a FIFO or a device, and only a regular file is ever read or written.
//
// Every function here may block on the disk: call them on a worker thread. Errors are the
// system's reason as it follows "with error: " in the file service's texts.

#include "base/fd_guard.hpp"
#include "base/result.hpp"
#include "scope/file_scope.hpp"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace vey::services {

// The reason given for a FIFO, a socket or a device: opening one could block a worker for good.
inline constexpr const char* not_regular_file_text = "not a regular file";

// True when the system resolves `path` (absolute) to the same place as its lexical normal form.
// Without ".." pieces that always holds; a ".." after a link would climb out of the link's
// target instead, and one after something that is no folder would fail, so both give false.
// Consults the disk only for paths with "..".
bool resolves_as_spelled(std::string_view path);

// The chosen folder, opened for the *at calls only (no read permission needed).
result<fd_guard> open_folder(const std::string& folder);

enum class entry_kind { missing, regular, link, directory, other };

struct entry_status {
    entry_kind kind = entry_kind::missing;
    mode_t mode = 0; // permission bits of a regular file
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0; // names of a regular file: more than one when it is hard-linked
};

// What `name` is inside `folder`, not following a link; an empty name looks at the folder.
result<entry_status> inspect_entry(int folder, const std::string& name);

// The reason to refuse an entry that no file operation may open (a directory, a FIFO, a
// device); nullopt for a regular file and for a missing one. A link is the caller's to refuse.
std::optional<std::string> unusable_reason(entry_kind kind);

// Opens `name` inside `folder` with `flags` (access and creation flags), never through a link
// and never blocking, and refuses what turns out not to be a regular file.
result<fd_guard> open_regular(int folder, const std::string& name, int flags, mode_t mode = 0);

// An entry that an operation may go on with: its folder, open, and what the entry is now (a
// regular file, or missing).
struct located_entry {
    fd_guard folder;
    entry_status status;
};

// Builds an operation's failure text from the path and the system's reason.
using failure_text = std::string (*)(std::string_view path, std::string_view why);

// Opens the entry's folder and looks at the entry. The error is the whole answer: "forbidden
// path: " and `path` when a ".." or a link would lead out of the scope, else `failure` of the
// path and the reason (the folder cannot be opened, the entry is a directory, a FIFO, ...).
result<located_entry> look_up(const std::string& path, const scoped_entry& entry,
                              failure_text failure);

} // namespace vey::services
