/*
 * Decides whether the web view paints on the CPU or composites with GL. An explicit choice wins.
 * Otherwise the environment lookup and a scan of the device folder feed gl_is_software, and
 * software GL or a missing GPU node means CPU painting. Environment values are compared after
 * lowering, so case does not matter, and an unset variable never counts as set.
 */
#include "config/painting.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vey {

namespace {

// Lowers byte by byte through unsigned char, so bytes above 127 are not passed to tolower as
// negative values.
std::string lower(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// Mesa reads a boolean variable as true for these spellings and false for anything else.
bool mesa_true(const char* value) {
    // An unset variable arrives as null and reads as not true.
    if (!value) {
        return false;
    }
    constexpr std::array<std::string_view, 4> spellings = {"1", "true", "yes", "y"};
    return std::ranges::find(spellings, lower(value)) != spellings.end();
}

bool software_driver(const char* value) {
    if (!value) {
        return false;
    }
    // Compared after lowering, so "LLVMpipe" also counts; any other value, including an empty one,
    // does not.
    constexpr std::array<std::string_view, 3> drivers = {"llvmpipe", "softpipe", "swr"};
    return std::ranges::find(drivers, lower(value)) != drivers.end();
}

bool digits(std::string_view text) {
    return !text.empty() &&
           std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

std::optional<painting> painting_named(std::string_view name) {
    if (name == "cpu") {
        return painting::cpu;
    }
    if (name == "gl") {
        return painting::gl;
    }
    return std::nullopt;
}

bool gl_is_software(const environment_lookup& environment, bool gpu_device_node) {
    return mesa_true(environment("LIBGL_ALWAYS_SOFTWARE")) ||
           software_driver(environment("GALLIUM_DRIVER")) || !gpu_device_node;
}

bool is_gpu_device_node(std::string_view name) {
    for (std::string_view prefix : {"renderD", "card"}) {
        // The rest after the prefix must be digits and must not be empty. So "renderD128" matches,
        // while "card" alone and "card0-HDMI-A-1" do not.
        if (name.starts_with(prefix) && digits(name.substr(prefix.size()))) {
            return true;
        }
    }
    return false;
}

bool gpu_device_node_present(const std::filesystem::path& device_folder) {
    std::error_code failed;
    // The error_code overload turns a missing or unreadable folder into an empty range, which
    // gives false instead of an exception. The scan stops at the first device node.
    for (const auto& entry : std::filesystem::directory_iterator(device_folder, failed)) {
        if (is_gpu_device_node(entry.path().filename().string())) {
            return true;
        }
    }
    return false;
}

painting web_view_painting(const std::optional<painting>& chosen,
                           const environment_lookup& environment,
                           const std::filesystem::path& device_folder) {
    // A test's explicit choice skips both the environment and the folder scan.
    if (chosen) {
        return *chosen;
    }
    return gl_is_software(environment, gpu_device_node_present(device_folder)) ? painting::cpu
                                                                               : painting::gl;
}

} // namespace vey
