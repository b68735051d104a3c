/*
 * Both read_to_end overloads share one template that reads 64 KiB chunks from the descriptor into
 * the caller's string or byte vector, while write_all loops until every byte is written. Each loop
 * retries a call interrupted by EINTR and answers errno on any other failure.
 */
#include "base/fd_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace vey {

namespace {

template <class Bytes> int read_into(int fd, Bytes& into, std::size_t limit) {
    using byte = typename Bytes::value_type;
    byte chunk[1 << 16];
    for (;;) {
        const auto n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        // The first test keeps limit - into.size() from wrapping when the buffer already holds
        // more than the limit; with limit 10, 8 bytes held and 3 read, 3 > 2, so the chunk is
        // refused and into keeps its 8 bytes.
        if (into.size() > limit || static_cast<std::size_t>(n) > limit - into.size()) {
            return more_than_limit;
        }
        into.insert(into.end(), chunk, chunk + n);
    }
}

} // namespace

int write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const auto n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        // A short write only advances the offset; the next pass writes the rest.
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int read_to_end(int fd, std::string& into, std::size_t limit) {
    return read_into(fd, into, limit);
}

int read_to_end(int fd, std::vector<std::uint8_t>& into, std::size_t limit) {
    return read_into(fd, into, limit);
}

} // namespace vey
