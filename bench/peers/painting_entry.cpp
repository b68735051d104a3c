/*
 * Lets a C peer ask the program's painting decision: an optional switch text is parsed, then
 * weighed with this environment and the GPU device folder.
 */
#include "painting_entry.h"

#include "config/painting.hpp"

int vey_web_view_paints_on_cpu(const char* test_painting) {
    using namespace vey;
    // Null means the switch is unset, so only the environment and the device folder decide.
    const auto chosen = test_painting ? painting_named(test_painting) : std::nullopt;
    return web_view_painting(chosen, process_environment(), gpu_device_folder) == painting::cpu ? 1
                                                                                                : 0;
}
