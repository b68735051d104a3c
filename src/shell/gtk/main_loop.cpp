#include "shell/gtk/main_loop.hpp"

#include <glib.h>

namespace vey::shell {

void post_to_main_loop(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    // An idle source, not g_main_context_invoke: that would run the task at once when called on
    // the main thread, inside whatever the caller is doing.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace vey::shell
