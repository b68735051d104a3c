#pragma once

// How the web view paints its page, decided once at start-up (host_settings::web_view_painting)
// for the back end to apply. Where there is no GPU, GL is drawn by the CPU (Mesa's llvmpipe or
// softpipe), and compositing the whole window that way costs far more than the engine's own CPU
// painting: every repaint of a small part (a progress line) recomposites the whole window, and
// the GL compositor holds about 100 MB of the web process. So GL compositing is used only where
// a GPU may draw it. Pure but for reading the device folder; any thread.

#include "config/environment.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vey {

// How the web view paints its page: on the CPU into one surface, or composited with GL.
enum class painting { cpu, gl };

// The painting a test switch names: "cpu" or "gl"; nothing for any other text.
std::optional<painting> painting_named(std::string_view name);

// The folder of the kernel's GPU device nodes.
inline constexpr const char* gpu_device_folder = "/dev/dri";

// Whether GL here is drawn in software: Mesa is told so (LIBGL_ALWAYS_SOFTWARE true, or
// GALLIUM_DRIVER naming a software driver), or the machine has no GPU device node at all.
bool gl_is_software(const environment_lookup& environment, bool gpu_device_node);

// Whether a name in the folder of the kernel's GPU device nodes is one that GL drives a GPU
// through: a render node ("renderD128") or a primary node ("card0").
bool is_gpu_device_node(std::string_view name);

// Whether `device_folder` (the kernel's gpu_device_folder) holds a GPU device node; a folder
// that is missing or cannot be read holds none.
bool gpu_device_node_present(const std::filesystem::path& device_folder);

// How the web view paints: as a test chose (host_settings::test_painting) when it did; else on
// the CPU where GL is drawn in software here, and composited with GL where a GPU draws it.
painting web_view_painting(const std::optional<painting>& chosen,
                           const environment_lookup& environment,
                           const std::filesystem::path& device_folder);

} // namespace vey
