#pragma once

// Whole reads and writes on a file descriptor, through short transfers and EINTR. Each answers 0
// or the system's error number (errno), so that every caller words the failure its own way. Any
// thread; each call blocks on the descriptor.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vey {

// Every one of `size` bytes from `data` into `fd` (at its offset): 0, or the errno of the write
// that failed. What was written before a failure stays written.
int write_all(int fd, const void* data, std::size_t size);

// read_to_end's answer when the file holds more than its limit.
inline constexpr int more_than_limit = -1;

// Everything left to read from `fd`, appended to `into`, until the end of the file: 0, the errno
// of the read that failed, or more_than_limit as soon as `into` would grow past `limit` bytes (the
// bytes that would pass it are not appended). A size found beforehand is no bound on its own: a
// file may grow while it is read.
int read_to_end(int fd, std::string& into,
                std::size_t limit = std::numeric_limits<std::size_t>::max());
int read_to_end(int fd, std::vector<std::uint8_t>& into,
                std::size_t limit = std::numeric_limits<std::size_t>::max());

} // namespace vey
