#pragma once

// The two texts by which a failed system call is told, from its error number:
// - os_error_text, "<strerror> (os error <code>)": what the page-facing services (fs, http, ...)
//   answer, so that the page can tell one system error from another by its number;
// - os_error_reason, the bare "<strerror>": what the updater, the process launcher and the
//   start-up put after their own "cannot <do what>: " texts, and what goes to the log.

#include <cstring>
#include <string>

namespace vey {

inline std::string os_error_reason(int code) {
    return std::strerror(code);
}

inline std::string os_error_text(int code) {
    return os_error_reason(code) + " (os error " + std::to_string(code) + ")";
}

} // namespace vey
