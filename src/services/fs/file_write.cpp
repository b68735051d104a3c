// The file service's write: a replacement through a new file renamed over the target where one
// can be made and moved there, else in the target itself; an append in place. See fs_service.hpp
// for the contract.

#include "base/fd_io.hpp"
#include "base/os_error.hpp"
#include "services/fs/fs_service.hpp"
#include "services/fs/scoped_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

namespace vey::services {

namespace {

// The one buffer a write goes through, of a fixed size: fresh memory for a whole large file
// would cost more than the disk. Left uninitialised: zeroing a mebibyte (and so touching every
// page of it) for each write cost more than a small file's whole write; only the pages that a
// body fills are touched.
class copy_buffer {
public:
    std::uint8_t* data() { return m_bytes.get(); }
    static constexpr std::size_t size() { return std::size_t{1} << 20; }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes =
        std::make_unique_for_overwrite<std::uint8_t[]>(size());
};

// Reads from the stream until `buffer` is full or the stream ends: the count read.
result<std::size_t> fill(bridge::byte_stream& bytes, copy_buffer& buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const auto got = bytes.read(buffer.data() + filled, buffer.size() - filled);
        if (got < 0) {
            return error{broken_body_text};
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

// The rest of the stream into `file`, through `buffer`; the error is the reason.
result<void> copy_stream(bridge::byte_stream& bytes, int file, copy_buffer& buffer) {
    for (;;) {
        const auto got = bytes.read(buffer.data(), buffer.size());
        if (got < 0) {
            return error{broken_body_text};
        }
        if (got == 0) {
            return {};
        }
        if (const int why = write_all(file, buffer.data(), static_cast<std::size_t>(got))) {
            return error{os_error_text(why)};
        }
    }
}

// The bytes of an open file from its start, as a body.
class file_stream : public bridge::byte_stream {
public:
    explicit file_stream(int file) : m_file(file) {}

    std::ptrdiff_t read(std::uint8_t* into, std::size_t size) override {
        for (;;) {
            const auto n = ::pread(m_file, into, size, m_offset);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            m_offset += n > 0 ? n : 0;
            return n;
        }
    }

private:
    int m_file;
    off_t m_offset = 0;
};

// A new, empty file in a folder under a name that nobody else uses, removed again when it goes
// out of scope unless it was moved into place.
class temp_file {
public:
    // On failure `why` holds the system's error number.
    static result<temp_file> create(int folder, mode_t mode, int& why) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Hidden, and named after this program, should a crash ever leave one behind.
            auto name = ".vey-write-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter.fetch_add(1));
            // Readable too: a refused rename writes the target from it.
            fd_guard fd{::openat(folder, name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
            if (fd.valid()) {
                return temp_file(folder, std::move(name), std::move(fd));
            }
            if (errno != EEXIST) {
                break;
            }
        }
        why = errno;
        return error{os_error_text(why)};
    }

    temp_file(temp_file&& other) noexcept
        : m_folder(other.m_folder), m_name(std::exchange(other.m_name, {})),
          m_fd(std::move(other.m_fd)) {}
    temp_file& operator=(temp_file&&) = delete;
    ~temp_file() {
        if (!m_name.empty()) {
            ::unlinkat(m_folder, m_name.c_str(), 0);
        }
    }

    int fd() const { return m_fd.get(); }
    const std::string& name() const { return m_name; }
    // The name now belongs to the target: nothing to remove.
    void moved() { m_name.clear(); }

private:
    temp_file(int folder, std::string name, fd_guard fd)
        : m_folder(folder), m_name(std::move(name)), m_fd(std::move(fd)) {}

    int m_folder;
    std::string m_name;
    fd_guard m_fd;
};

// The earlier file's owner (when this process may give it) and permission bits.
result<void> take_over_attributes(int file, const entry_status& earlier) {
    if (earlier.owner != ::geteuid() || earlier.group != ::getegid()) {
        // Only a privileged process may give a file away, but any owner may pass it to one of
        // its groups; when neither is allowed the file stays this process's, as a new one would.
        const bool given = ::fchown(file, earlier.owner, earlier.group) == 0;
        if (!given && ::fchown(file, static_cast<uid_t>(-1), earlier.group) != 0) {
            // not an error: the content is what was asked for
        }
    }
    if (::fchmod(file, earlier.mode) != 0) {
        return error{os_error_text(errno)};
    }
    return {};
}

// Renames `from` to `to` in the folder; with `must_be_new`, never over an existing file (the
// file may have appeared since it was looked at). On failure `why` holds the system's error
// number.
result<void> move_into_place(temp_file& temp, int folder, const std::string& to, bool must_be_new,
                             int& why) {
    const auto* from = temp.name().c_str();
    if (!must_be_new) {
        if (::renameat(folder, from, folder, to.c_str()) != 0) {
            why = errno;
            return error{os_error_text(why)};
        }
    } else if (::renameat2(folder, from, folder, to.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without that kind of rename: a hard link refuses a taken name as well.
        if (errno != EINVAL || ::linkat(folder, from, folder, to.c_str(), 0) != 0) {
            why = errno;
            return error{os_error_text(why)};
        }
        return {}; // the temporary name goes with `temp`
    }
    temp.moved();
    return {};
}

// True for the reasons why no new entry can be made in a folder that may still hold writable
// files: no free inode (or none left in the quota), no permission to add to the folder, or a
// folder that is immutable.
bool cannot_add_entry(int why) {
    return why == ENOSPC || why == EDQUOT || why == EACCES || why == EPERM;
}

// True for the reasons why a folder keeps a new file from taking an existing file's name: a
// sticky folder where neither belongs to this process, a folder that no longer lets this process
// change it, or one that became append-only or immutable meanwhile.
bool cannot_replace_entry(int why) {
    return why == EPERM || why == EACCES;
}

// True when the folder is append-only: entries may be added to it but never removed or renamed,
// so a new file made there could neither replace the target nor be removed again.
bool append_only(int folder) {
    struct statx info {};
    return ::statx(folder, "", AT_EMPTY_PATH, 0, &info) == 0 &&
           (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// Makes room on the disk for the first `size` bytes of `file`, growing it with zeros where it
// is shorter; on failure the file keeps its length and content. Where the file system has no
// call for it, the C library reserves by writing a zero byte into each block that reads as
// zero, which leaves every byte as it was but needs the file open for reading too: a file open
// for writing only cannot be reserved there ("Operation not supported").
result<void> reserve(int file, std::size_t size) {
    struct stat info {};
    if (size == 0) {
        return {};
    }
    if (::fstat(file, &info) != 0) {
        return error{os_error_text(errno)};
    }
    int why = 0;
    do {
        why = ::posix_fallocate(file, 0, static_cast<off_t>(size));
    } while (why == EINTR);
    if (why == 0) {
        return {};
    }
    if (why == EBADF) {
        why = EOPNOTSUPP;
    }
    // Part of the room may have been taken before the failure: back to the earlier length.
    if (::ftruncate(file, info.st_size) != 0) {
        // the reason that counts is the one above
    }
    return error{os_error_text(why)};
}

// The target opened for writing in place: for reading as well where this process may read it,
// which the reservation may need.
result<fd_guard> open_for_rewrite(int folder, const std::string& name) {
    if (auto file = open_regular(folder, name, O_RDWR)) {
        return file;
    }
    return open_regular(folder, name, O_WRONLY);
}

// Opens the existing target and writes the bytes into the same file, cut to their length, which
// keeps its inode, its other names, its owner and its mode. A body whose size is known (`whole`:
// it lies complete in a file) or that fits the buffer is read whole first and its room on the
// disk reserved before a byte of the earlier content changes, so a body that breaks off or a
// full disk then leave the earlier file as it was, and so does a disk whose room cannot be
// reserved; only a larger streamed body can fail part-way.
result<void> rewrite_in_place(const write_request& request, const located_entry& target,
                              const std::string& name, bridge::byte_stream& bytes,
                              std::optional<std::size_t> whole = std::nullopt) {
    const auto& path = request.path;
    auto file = open_for_rewrite(target.folder.get(), name);
    if (!file) {
        return error{open_failure_text(path, file.error_text())};
    }
    const auto fd = file->get();
    const auto failure = [&path](const result<void>& step) {
        return error{write_failure_text(path, step.error_text())};
    };
    const auto system_failure = [&failure] { return failure(error{os_error_text(errno)}); };
    copy_buffer buffer;
    auto first = fill(bytes, buffer);
    if (!first) {
        return failure(std::move(first).take_error());
    }
    const auto filled = *first;
    const bool more = filled == buffer.size();
    const auto size = whole ? whole : more ? std::nullopt : std::optional{filled};
    if (size) {
        // Its room first, which also meets the limits on a file's size, then over the earlier
        // bytes, then the length.
        if (auto reserved = reserve(fd, *size); !reserved) {
            return failure(reserved);
        }
    } else if (::ftruncate(fd, 0) != 0) {
        return system_failure();
    }
    if (const int why = write_all(fd, buffer.data(), filled)) {
        return failure(error{os_error_text(why)});
    }
    if (more) {
        if (auto copied = copy_stream(bytes, fd, buffer); !copied) {
            return failure(copied);
        }
    }
    if (size && ::ftruncate(fd, static_cast<off_t>(*size)) != 0) {
        return system_failure();
    }
    if (::fsync(fd) != 0) {
        return system_failure();
    }
    return {};
}

result<void> replace_whole(const write_request& request, const located_entry& target,
                           const std::string& name, bridge::byte_stream& bytes) {
    const auto& path = request.path;
    const auto folder = target.folder.get();
    const bool earlier = target.status.kind == entry_kind::regular;
    // A new file under the name would part the other names from the content they share.
    if (earlier && target.status.links > 1) {
        return rewrite_in_place(request, target, name, bytes);
    }
    if (append_only(folder)) {
        if (earlier) {
            return rewrite_in_place(request, target, name, bytes);
        }
        return error{open_failure_text(path, os_error_text(EPERM))};
    }
    // A new file gets the requested bits less the umask, as any created file; a replacement
    // starts private and takes the earlier file's bits before it becomes visible.
    int why = 0;
    auto temp =
        temp_file::create(folder, earlier ? 0600 : request.options.mode.value_or(0666), why);
    if (!temp) {
        if (earlier && cannot_add_entry(why)) {
            return rewrite_in_place(request, target, name, bytes);
        }
        return error{open_failure_text(path, temp.error_text())};
    }
    const auto failure = [&path](const result<void>& step) {
        return error{write_failure_text(path, step.error_text())};
    };
    copy_buffer buffer;
    if (auto copied = copy_stream(bytes, temp->fd(), buffer); !copied) {
        return failure(copied);
    }
    if (earlier) {
        if (auto kept = take_over_attributes(temp->fd(), target.status); !kept) {
            return failure(kept);
        }
    }
    // On the disk before the name moves: a crash must not leave the target empty either.
    if (::fsync(temp->fd()) != 0) {
        return failure(error{os_error_text(errno)});
    }
    if (auto moved = move_into_place(*temp, folder, name, request.options.create_new, why);
        !moved) {
        // The folder takes new files but will not let one replace the target, which may still
        // be writable: the body lies whole in the new file, to be written over the target from
        // there. The new file goes either way.
        struct stat written {};
        if (earlier && cannot_replace_entry(why) && ::fstat(temp->fd(), &written) == 0) {
            file_stream again(temp->fd());
            return rewrite_in_place(request, target, name, again,
                                    static_cast<std::size_t>(written.st_size));
        }
        return failure(moved);
    }
    return {};
}

result<void> append_in_place(const write_request& request, const located_entry& target,
                             const std::string& name, bridge::byte_stream& bytes) {
    const auto& options = request.options;
    int flags = O_WRONLY | O_APPEND;
    if (options.create_new) {
        flags |= O_CREAT | O_EXCL;
    } else if (options.create) {
        flags |= O_CREAT;
    }
    auto file = open_regular(target.folder.get(), name, flags, options.mode.value_or(0666));
    if (!file) {
        return error{open_failure_text(request.path, file.error_text())};
    }
    copy_buffer buffer;
    if (auto copied = copy_stream(bytes, file->get(), buffer); !copied) {
        return error{write_failure_text(request.path, copied.error_text())};
    }
    return {};
}

result<void> write_entry(const write_request& request, const scoped_entry& entry,
                         bridge::byte_stream& bytes) {
    const auto& path = request.path;
    auto target = look_up(path, entry, open_failure_text);
    if (!target) {
        return std::move(target).take_error();
    }
    const auto& options = request.options;
    const bool exists = target->status.kind == entry_kind::regular;
    if (!exists && !options.create && !options.create_new) {
        return error{open_failure_text(path, os_error_text(ENOENT))};
    }
    if (exists && options.create_new) {
        return error{open_failure_text(path, os_error_text(EEXIST))};
    }
    return options.append ? append_in_place(request, *target, entry.name, bytes)
                          : replace_whole(request, *target, entry.name, bytes);
}

} // namespace

result<void> write_file(const write_request& request, const scoped_entry& entry,
                        bridge::byte_stream& bytes) {
    try {
        return write_entry(request, entry, bytes);
    } catch (const std::bad_alloc&) {
        return error{write_failure_text(request.path, os_error_text(ENOMEM))};
    }
}

} // namespace vey::services
