#pragma once

// The program's exit codes.

namespace vey {

// The window closed and the exit steps ran, or a restart or an installer took over.
inline constexpr int exit_success = 0;
// Start-up failed, or a failure escaped.
inline constexpr int exit_startup_failed = 101;

} // namespace vey
