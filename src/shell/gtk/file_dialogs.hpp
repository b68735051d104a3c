#pragma once

// The dialog back end: GTK's native file chooser, shown modal to the window without blocking the
// main loop.

#include "bridge/platform.hpp"

#include <gtk/gtk.h>

namespace vey::shell {

class file_dialogs : public bridge::dialog_backend {
public:
    // The window the dialogs belong to; may change or be null.
    void set_parent(GtkWindow* parent) { m_parent = parent; }

    void show(const bridge::dialog_request& request,
              std::function<void(std::optional<std::string>)> done) override;

private:
    GtkWindow* m_parent = nullptr;
};

} // namespace vey::shell
