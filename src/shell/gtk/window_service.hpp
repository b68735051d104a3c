#pragma once

// The shell's built-in window operations that the drag region uses:
// window.start-dragging {} starts moving the window with the pointer while the primary button is
// held; window.toggle-maximize {} maximises the window or restores it. Both answer null. The
// other granted window operations are not offered.

#include "bridge/service.hpp"

#include <gtk/gtk.h>

#include <functional>

namespace vey::shell {

class window_service : public bridge::service {
public:
    // `window` answers the window at the time of the call (null before it exists).
    explicit window_service(std::function<GtkWindow*()> window) : m_window(std::move(window)) {}

    std::string_view name() const override { return "window"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

private:
    std::function<GtkWindow*()> m_window;
};

} // namespace vey::shell
