#pragma once

// Running C++ work on the GTK main loop from any thread.

#include <functional>

namespace vey::shell {

// Queues the task for the main loop (thread-safe); it runs once, in the order posted.
void post_to_main_loop(std::function<void()> task);

} // namespace vey::shell
