#pragma once

// The file service: whole-file write from raw bytes and whole-file read, both limited to the
// file scope that the dialogs fill.
//
// fs.write: body = the file's bytes (raw, or a JSON list of byte numbers); header `path` = the
//   target path, percent-encoded; header `options` = JSON text of {append, create, createNew,
//   mode}. A missing or unreadable `options` means: create the file when missing, replace an
//   existing file's content. (`baseDir` is not honoured: a relative path is never in the scope.)
//   Only the permission bits of `mode` count (never set-uid, set-gid or sticky). Answers null.
//   A replacement is whole or nothing: the bytes go to a new hidden file in the target's folder
//   (".vey-write-<pid>-<n>"), which is flushed and renamed over the target only once every byte
//   is on the disk. The new file takes an earlier file's permission bits (and its owner and
//   group where this process may give them). A failed write removes the new file: the earlier
//   file stays as it was, and no empty or partial file is left under the target's name.
//   An existing file is written in place instead (opened, written over, cut to length, flushed)
//   where a new file would break the promise that its content is replaced: when it has other names
//   (hard links, which a rename would leave with the old bytes), when no new file can be made in
//   its folder (no free inode, no permission to add to the folder, an immutable folder), when its
//   folder is append-only (where a new file could neither take the target's name nor be removed
//   again), and when the folder refuses the rename (a sticky folder, as /tmp, where the file is
//   another user's), in each case while the file itself can be written; a refused rename writes the
//   target from the new file, which is then removed. In an append-only folder a file that does not
//   exist yet is refused ("Operation not permitted") before anything is made there. In place, a
//   body smaller than the write's buffer (1 MiB), or one already whole in the new file, is read
//   whole first and its room on the disk reserved before the earlier bytes change, so a body that
//   breaks off or a full disk still leave the earlier file; a larger streamed body may fail
//   part-way. On a file system that has no call to reserve room (ext2, older NFS, many FUSE file
//   systems) the reservation writes a zero byte into each block that still reads as zero, which
//   changes no byte but needs the file readable: a file this process may write but not read cannot
//   be reserved there. A file whose room cannot be reserved is not written: the write fails with
//   the reason ("No space left on device", "Operation not supported") and the file stays as it was.
//   `append` always writes in place: an append cannot be made whole by a rename.
// fs.read-text {path}: answers the file's bytes, unchanged; a file above max_text_file_bytes is
//   refused rather than held in memory.
//
// Both operate only on regular files, found without following a link out of the scope
// (services/fs/scoped_file.hpp); a link, or a ".." that climbs out of one, is answered as a
// forbidden path, a FIFO or a device as "not a regular file", without ever waiting on it.
//
// The scope check runs on the main thread; the disk work on a worker thread. Errors are the texts
// below, with the system's message (for instance "No such file or directory (os error 2)").

#include "bridge/service.hpp"
#include "scope/file_scope.hpp"

#include <memory>
#include <optional>

namespace vey::services {

inline constexpr const char* missing_file_path_text = "missing file path";
inline constexpr const char* path_not_utf8_text = "path is not a valid UTF-8";
inline constexpr const char* unexpected_body_text = "unexpected invoke body";
// The reason for a write whose body broke off.
inline constexpr const char* broken_body_text = "the call's body could not be read";

// The largest file that read-text answers. The interface reads CSV files of bulk rows, one QR
// code each, and a code holds at most about 3 KB: 64 MiB is tens of thousands of the largest
// rows, far more than a batch, and still small beside what the page must hold to decode it.
inline constexpr std::size_t max_text_file_bytes = std::size_t{64} << 20;
inline constexpr const char* file_too_large_text = "the file is larger than 64 MiB";

// "failed to open file at path: <path> with error: <why>", and the same for the write and the
// read-text steps.
std::string open_failure_text(std::string_view path, std::string_view why);
std::string write_failure_text(std::string_view path, std::string_view why);
std::string read_failure_text(std::string_view path, std::string_view why);

struct write_options {
    bool append = false;
    bool create = true;
    bool create_new = false;
    std::optional<unsigned> mode;
};

struct write_request {
    std::string path;
    write_options options;
};

// Reads the write's header values; the error is one of the texts above.
result<write_request> decode_write_headers(const std::map<std::string, std::string>& headers);

// The write's bytes from the call body, as a stream; fails with unexpected_body_text.
result<std::shared_ptr<bridge::byte_stream>> write_body(bridge::call_body& body);

class fs_service : public bridge::service {
public:
    explicit fs_service(std::shared_ptr<file_scope> scope) : m_scope(std::move(scope)) {}

    std::string_view name() const override { return "fs"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

private:
    void write(bridge::call call, bridge::reply reply);
    void read_text(bridge::call call, bridge::reply reply);

    std::shared_ptr<file_scope> m_scope;
    bridge::service_host* m_host = nullptr;
};

// The blocking halves, run on a worker thread after the scope check; `entry` is where the scope
// located the request's path. The write goes through one buffer of a fixed size, whatever the
// size of the file. Neither throws: running out of memory is an error like any other.
result<void> write_file(const write_request& request, const scoped_entry& entry,
                        bridge::byte_stream& bytes);
result<bridge::bytes> read_file(const std::string& path, const scoped_entry& entry);

} // namespace vey::services
