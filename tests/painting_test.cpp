#include "config/painting.hpp"
#include "painting_entry.h"

#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vey {
namespace {

environment_lookup environment_of(const std::map<std::string, std::string>& variables) {
    return [&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

struct renderer_case {
    const char* name;
    std::map<std::string, std::string> environment;
    bool gpu_device_node;
    bool software;
};

class GlIsSoftware : public testing::TestWithParam<renderer_case> {};

TEST_P(GlIsSoftware, FollowsMesasVariablesAndTheDeviceNodes) {
    EXPECT_EQ(gl_is_software(environment_of(GetParam().environment), GetParam().gpu_device_node),
              GetParam().software);
}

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

INSTANTIATE_TEST_SUITE_P(Cases, IsGpuDeviceNode,
                         testing::Values(node_case{"renderD128", true}, node_case{"card0", true},
                                         node_case{"card12", true}, node_case{"by-path", false},
                                         node_case{"card", false}, node_case{"renderD", false},
                                         node_case{"card0-HDMI-A-1", false},
                                         node_case{".", false}));

// A device folder holding files of these names (the decision reads only the names).
struct device_folder {
    testing_support::temp_folder folder;

    explicit device_folder(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            testing_support::write_text(folder / name, "");
        }
    }
};

TEST(GpuDeviceNodePresent, LooksForARenderOrPrimaryNodeInTheFolder) {
    EXPECT_TRUE(gpu_device_node_present(device_folder({"by-path", "renderD128"}).folder.path()));
    EXPECT_TRUE(gpu_device_node_present(device_folder({"card0"}).folder.path()));
    EXPECT_FALSE(gpu_device_node_present(device_folder({"by-path", "card"}).folder.path()));
    EXPECT_FALSE(gpu_device_node_present(device_folder({}).folder.path() / "missing"));
}

struct painting_case {
    const char* name;
    std::optional<painting> chosen;
    std::map<std::string, std::string> environment;
    std::vector<std::string> device_nodes;
    painting painted;
};

class WebViewPainting : public testing::TestWithParam<painting_case> {};

TEST_P(WebViewPainting, FollowsTheTestsChoiceElseTheMachine) {
    const device_folder devices(GetParam().device_nodes);
    EXPECT_EQ(web_view_painting(GetParam().chosen, environment_of(GetParam().environment),
                                devices.folder.path()),
              GetParam().painted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebViewPainting,
    testing::Values(painting_case{"NoGpu", std::nullopt, {}, {}, painting::cpu},
                    painting_case{"Gpu", std::nullopt, {}, {"renderD128"}, painting::gl},
                    painting_case{"GpuDrawnInSoftware",
                                  std::nullopt,
                                  {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
                                  {"renderD128"},
                                  painting::cpu},
                    painting_case{"GlChosenWithoutGpu", painting::gl, {}, {}, painting::gl},
                    painting_case{"GlChosenDrawnInSoftware",
                                  painting::gl,
                                  {{"GALLIUM_DRIVER", "llvmpipe"}},
                                  {},
                                  painting::gl},
                    painting_case{"CpuChosenWithGpu", painting::cpu, {}, {"card0"}, painting::cpu}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry for peers written in C reads the switch's text as the automation build does.
TEST(WebViewPaintsOnCpu, FollowsTheSwitchsText) {
    EXPECT_EQ(vey_web_view_paints_on_cpu("cpu"), 1);
    EXPECT_EQ(vey_web_view_paints_on_cpu("gl"), 0);
    const int machine = vey_web_view_paints_on_cpu(nullptr);
    EXPECT_EQ(vey_web_view_paints_on_cpu(""), machine);
    EXPECT_EQ(vey_web_view_paints_on_cpu("GL"), machine);
}

} // namespace
} // namespace vey
