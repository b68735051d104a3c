// The file service's write. See fs_service.hpp for the contract.

#include "base/os_error.hpp"
#include "services/fs/fs_service.hpp"
#include "services/fs/scoped_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

result<void> write_entry(const write_request& request, const scoped_entry& entry,
                         bridge::byte_stream& bytes) {
    const auto& path = request.path;
    auto target = look_up(path, entry, open_failure_text);
    if (!target) {
        return std::move(target).take_error();
    }
    const auto& options = request.options;
    int flags = O_WRONLY | (options.append ? O_APPEND : O_TRUNC);
    if (options.create_new) {
        flags |= O_CREAT | O_EXCL;
    } else if (options.create) {
        flags |= O_CREAT;
    }
    auto file = open_regular(target->folder.get(), entry.name, flags, options.mode.value_or(0666));
    if (!file) {
        return error{open_failure_text(path, file.error_text())};
    }
    if (auto copied = copy_stream(bytes, file->get()); !copied) {
        return error{write_failure_text(path, copied.error_text())};
    }
    return {};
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
