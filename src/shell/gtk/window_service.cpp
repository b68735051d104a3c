/*
 * Registers two window operations on the operation table. Each asks the stored getter for the
 * window at call time, does nothing when there is none, and then replies ok. Dragging starts only
 * while the primary button is still held, and hands GTK the pointer's position on the root window
 * so the move begins under the cursor.
 */
#include "shell/gtk/window_service.hpp"

namespace vey::shell {

namespace {

void start_dragging(GtkWindow* window) {
    auto* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    auto* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!pointer || !gdk_window) {
        return;
    }
    GdkModifierType buttons{};
    // The button mask is read on the root window; the position argument is left null because only
    // the mask is used.
    gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &buttons);
    // The press may already be over when the call arrives; a move started then would follow the
    // pointer until the next click.
    if (!(buttons & GDK_BUTTON1_MASK)) {
        return;
    }
    gint root_x = 0, root_y = 0;
    gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
    // Button 1 matches the primary-button mask checked above; GTK expects root coordinates here.
    gtk_window_begin_move_drag(window, 1, root_x, root_y, GDK_CURRENT_TIME);
}

} // namespace

void window_service::attach(bridge::service_host&, bridge::operation_table& operations) {
    operations.add("window", "start-dragging", [this](bridge::call, bridge::reply reply) {
        // Replying ok outside the if means the page gets its answer even before the window exists.
        if (auto* window = m_window()) {
            start_dragging(window);
        }
        reply.ok();
    });
    operations.add("window", "toggle-maximize", [this](bridge::call, bridge::reply reply) {
        if (auto* window = m_window()) {
            gtk_window_is_maximized(window) ? gtk_window_unmaximize(window)
                                            : gtk_window_maximize(window);
        }
        reply.ok();
    });
}

} // namespace vey::shell
