/*
 * Returns the compiled-in window icon, a static constant that lasts for the whole run.
 */
#include "config/app_context.hpp"

namespace vey {

const window_icon& default_window_icon() {
    static constexpr window_icon icon{{
#include "config/window_icon.inc"
    }};
    return icon;
}

} // namespace vey
