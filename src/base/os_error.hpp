#pragma once

// The text by which a failed system call reaches the page: "<strerror> (os error <code>)".

#include <cstring>
#include <string>

namespace vey {

inline std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

} // namespace vey
