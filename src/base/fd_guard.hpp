#pragma once

// Owns a file descriptor and closes it on every path out of a scope. A negative value holds
// nothing (what a failed open returns).

#include <unistd.h>

#include <utility>

namespace vey {

class fd_guard {
public:
    explicit fd_guard(int fd = -1) : m_fd(fd) {}
    ~fd_guard() { reset(); }
    fd_guard(fd_guard&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    fd_guard& operator=(fd_guard&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

} // namespace vey
