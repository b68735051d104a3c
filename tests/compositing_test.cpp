/*
 * Tests how the host decides whether OpenGL renders in software: gl_is_software reads environment
 * variables through an injected lookup, together with whether a GPU device node was found, and
 * is_gpu_device_node decides which device file names count as such a node.
 */
#include "core/compositing.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vey::core {
namespace {

struct renderer_case {
    const char* name;
    std::map<std::string, std::string> environment;
    bool gpu_device_node;
    bool software;
};

class GlIsSoftware : public testing::TestWithParam<renderer_case> {};

// The lookup answers from the case's map and gives nullptr for anything unset, so each case sets
// only the variables it names.
TEST_P(GlIsSoftware, FollowsMesasVariablesAndTheDeviceNodes) {
    const auto& variables = GetParam().environment;
    const environment_lookup lookup = [&](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(gl_is_software(lookup, GetParam().gpu_device_node), GetParam().software);
}

// Without a device node the answer is software whatever the variables say; with one,
// LIBGL_ALWAYS_SOFTWARE of "1" or "TRUE", or GALLIUM_DRIVER naming llvmpipe or softpipe, forces
// software, while "0", an empty value or another driver leave hardware.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlIsSoftware,
    testing::Values(
        renderer_case{"GpuAndNothingSet", {}, true, false},
        renderer_case{"NoDeviceNode", {}, false, true},
        renderer_case{"ForcedSoftware", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, true},
        renderer_case{"ForcedSoftwareSpelledTrue", {{"LIBGL_ALWAYS_SOFTWARE", "TRUE"}}, true, true},
        renderer_case{"SoftwareTurnedOff", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true, false},
        renderer_case{"EmptyIsNotTrue", {{"LIBGL_ALWAYS_SOFTWARE", ""}}, true, false},
        renderer_case{"Llvmpipe", {{"GALLIUM_DRIVER", "llvmpipe"}}, true, true},
        renderer_case{"Softpipe", {{"GALLIUM_DRIVER", "softpipe"}}, true, true},
        renderer_case{"HardwareDriver", {{"GALLIUM_DRIVER", "radeonsi"}}, true, false},
        renderer_case{"TurnedOffStillNeedsADevice", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct node_case {
    const char* name;
    bool gpu;
};

class IsGpuDeviceNode : public testing::TestWithParam<node_case> {};

TEST_P(IsGpuDeviceNode, KnowsRenderAndPrimaryNodes) {
    EXPECT_EQ(is_gpu_device_node(GetParam().name), GetParam().gpu) << GetParam().name;
}

// A name counts only as "renderD" or "card" followed by digits alone: a bare prefix, a connector
// name after the digits and other entries are refused.
INSTANTIATE_TEST_SUITE_P(Cases, IsGpuDeviceNode,
                         testing::Values(node_case{"renderD128", true}, node_case{"card0", true},
                                         node_case{"card12", true}, node_case{"by-path", false},
                                         node_case{"card", false}, node_case{"renderD", false},
                                         node_case{"card0-HDMI-A-1", false},
                                         node_case{".", false}));

} // namespace
} // namespace vey::core
