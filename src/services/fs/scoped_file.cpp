/*
 * Opens what the scope located without leaving it. resolves_as_spelled rejects ".." pieces that
 * the system would resolve differently from the text. open_folder and inspect_entry give the
 * folder and what the entry is now. open_regular opens the entry inside that folder and checks it
 * again through the open descriptor. look_up chains the first three, and a caller then passes its
 * folder descriptor to open_regular.
 */
#include "services/fs/scoped_file.hpp"

#include "base/lexical_path.hpp"
#include "base/os_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace vey::services {

// Trace of "/a/b/../c": a and b record lengths 0 and 2, giving "/a/b". At "..", "/a/b" must be a
// real directory, then the prefix is cut back to "/a", and c follows. If b is a link to a
// directory, lstat reports a link and the result is false.
bool resolves_as_spelled(std::string_view path) {
    std::string prefix;               // the pieces so far, as the system has walked them
    std::vector<std::size_t> lengths; // the prefix's length before each of its pieces
    for (const auto piece : path_pieces(path)) {
        if (piece != "..") {
            lengths.push_back(prefix.size());
            prefix.append("/").append(piece);
            continue;
        }
        if (lengths.empty()) {
            continue; // "/.." is "/" for the system too
        }
        // The text drops the piece before ".."; the system steps back out of what it names.
        struct stat info {};
        // A missing prefix also gives false, because lstat fails.
        if (::lstat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
        prefix.resize(lengths.back());
        lengths.pop_back();
    }
    return true;
}

result<fd_guard> open_folder(const std::string& folder) {
    // O_PATH opens the folder without needing read permission. O_DIRECTORY refuses anything that
    // is not a directory.
    fd_guard fd{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (!fd.valid()) {
        return error{os_error_text(errno)};
    }
    return fd;
}

result<entry_status> inspect_entry(int folder, const std::string& name) {
    struct stat info {};
    // An empty name stats the folder descriptor itself. Otherwise a link is reported as a link,
    // not as its target.
    const int flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(folder, name.c_str(), &info, flags) != 0) {
        // A missing entry is not an error: its kind stays `missing`, which a write may go on to
        // create.
        if (errno == ENOENT) {
            return entry_status{};
        }
        return error{os_error_text(errno)};
    }
    entry_status status;
    status.kind = S_ISREG(info.st_mode)   ? entry_kind::regular
                  : S_ISLNK(info.st_mode) ? entry_kind::link
                  : S_ISDIR(info.st_mode) ? entry_kind::directory
                                          : entry_kind::other;
    status.mode = info.st_mode & 0777;
    status.owner = info.st_uid;
    status.group = info.st_gid;
    status.links = info.st_nlink;
    return status;
}

std::optional<std::string> unusable_reason(entry_kind kind) {
    switch (kind) {
    case entry_kind::directory:
        return os_error_text(EISDIR);
    case entry_kind::other:
        return std::string(not_regular_file_text);
    default:
        return std::nullopt;
    }
}

// Inspection and opening are separate steps, so the fstat below decides on what was actually
// opened.
result<fd_guard> open_regular(int folder, const std::string& name, int flags, mode_t mode) {
    if (name.empty()) {
        return error{os_error_text(EISDIR)}; // the chosen folder itself
    }
    // O_NOFOLLOW makes openat fail on a link. O_NONBLOCK keeps the open of a FIFO that has no
    // writer from hanging the worker.
    fd_guard fd{::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode)};
    if (!fd.valid()) {
        return error{os_error_text(errno)};
    }
    // Looked at again through the open file: the entry may have changed since it was inspected.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return error{os_error_text(errno)};
    }
    if (!S_ISREG(info.st_mode)) {
        return error{
            *unusable_reason(S_ISDIR(info.st_mode) ? entry_kind::directory : entry_kind::other)};
    }
    // Blocking is restored so that later reads and writes wait normally instead of failing with
    // EAGAIN.
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        return error{os_error_text(errno)};
    }
    return fd;
}

result<located_entry> look_up(const std::string& path, const scoped_entry& entry,
                              failure_text failure) {
    if (!resolves_as_spelled(path)) {
        return error{forbidden_path_text(path)};
    }
    auto folder = open_folder(entry.folder);
    if (!folder) {
        return error{failure(path, folder.error_text())};
    }
    auto status = inspect_entry(folder->get(), entry.name);
    if (!status) {
        return error{failure(path, status.error_text())};
    }
    if (status->kind == entry_kind::link) {
        // Wherever it points, following it would reach what the user did not choose.
        return error{forbidden_path_text(path)};
    }
    if (const auto why = unusable_reason(status->kind)) {
        return error{failure(path, *why)};
    }
    // The open folder descriptor moves into the result for the caller's open_regular.
    return located_entry{std::move(folder).value(), *status};
}

} // namespace vey::services
