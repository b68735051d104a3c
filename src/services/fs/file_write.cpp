// The file service's write: a replacement through a new file renamed over the target, an append
// in place. See fs_service.hpp for the contract.

#include "base/os_error.hpp"
#include "services/fs/fs_service.hpp"
#include "services/fs/scoped_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

namespace vey::services {

namespace {

// Every byte of the stream into `file`; the error is the reason.
result<void> copy_stream(bridge::byte_stream& bytes, int file) {
    // Reused for every piece: fresh memory for a whole large file costs more than the disk.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const auto got = bytes.read(buffer.data(), buffer.size());
        if (got < 0) {
            return error{broken_body_text};
        }
        if (got == 0) {
            return {};
        }
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(got)) {
            const auto n =
                ::write(file, buffer.data() + written, static_cast<std::size_t>(got) - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return error{os_error_text(errno)};
            }
            written += static_cast<std::size_t>(n);
        }
    }
}

// A new, empty file in a folder under a name that nobody else uses, removed again when it goes
// out of scope unless it was moved into place.
class temp_file {
public:
    static result<temp_file> create(int folder, mode_t mode) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Hidden, and named after this program, should a crash ever leave one behind.
            auto name = ".vey-write-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter.fetch_add(1));
            fd_guard fd{::openat(folder, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
            if (fd.valid()) {
                return temp_file(folder, std::move(name), std::move(fd));
            }
            if (errno != EEXIST) {
                break;
            }
        }
        return error{os_error_text(errno)};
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
// file may have appeared since it was looked at).
result<void> move_into_place(temp_file& temp, int folder, const std::string& to, bool must_be_new) {
    const auto* from = temp.name().c_str();
    if (!must_be_new) {
        if (::renameat(folder, from, folder, to.c_str()) != 0) {
            return error{os_error_text(errno)};
        }
    } else if (::renameat2(folder, from, folder, to.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without that kind of rename: a hard link refuses a taken name as well.
        if (errno != EINVAL || ::linkat(folder, from, folder, to.c_str(), 0) != 0) {
            return error{os_error_text(errno)};
        }
        return {}; // the temporary name goes with `temp`
    }
    temp.moved();
    return {};
}

result<void> replace_whole(const write_request& request, const located_entry& target,
                           const std::string& name, bridge::byte_stream& bytes) {
    const auto& path = request.path;
    const auto folder = target.folder.get();
    const bool earlier = target.status.kind == entry_kind::regular;
    // A new file gets the requested bits less the umask, as any created file; a replacement
    // starts private and takes the earlier file's bits before it becomes visible.
    auto temp = temp_file::create(folder, earlier ? 0600 : request.options.mode.value_or(0666));
    if (!temp) {
        return error{open_failure_text(path, temp.error_text())};
    }
    const auto failure = [&path](const result<void>& step) {
        return error{write_failure_text(path, step.error_text())};
    };
    if (auto copied = copy_stream(bytes, temp->fd()); !copied) {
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
    if (auto moved = move_into_place(*temp, folder, name, request.options.create_new); !moved) {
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
    if (auto copied = copy_stream(bytes, file->get()); !copied) {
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
