/*
 * Checks how resolve_host_settings turns the compiled-in application context and an environment
 * lookup into host settings. It covers the data, local and cache folders taken from the XDG
 * variables or HOME, the identity and updater carried over, the program version parsed once, and
 * the automation-only switches for test networking, updater limits and web view painting. Every
 * test passes a lambda lookup built by environment_of, so no process variable is read. The
 * painting tests also pass a temporary folder of empty files as the device folder. Expectations
 * branch on build_settings::automation_allowed, so the same tests run in both kinds of build.
 */
#include "config/build_settings.hpp"
#include "config/host_settings.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Every test builds its application context from these assets, so the identifier and updater
// values compared below come from them.
extern const vey::embedded_assets vey_fixture_assets;

namespace vey {
namespace {

// An environment of exactly these variables.
environment_lookup environment_of(std::map<std::string, std::string> variables) {
    // The map is moved into the lambda, so each returned pointer stays valid for as long as the
    // lookup lives. A name that is not in the map reads as unset (nullptr), which is not the same
    // as a name set to the empty string.
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

// One environment and the data and cache folders it must yield. The name becomes the instantiated
// test's suffix.
struct folder_case {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* folder;
    const char* cache;
};

class HostSettingsFolders : public testing::TestWithParam<folder_case> {};

// The local folder must equal the data folder. The web view's cache sits in a cache subfolder of
// the data folder, not in the cache folder.
TEST_P(HostSettingsFolders, FollowTheUsersDataHome) {
    const auto settings = resolve_host_settings(build_app_context(vey_fixture_assets),
                                                environment_of(GetParam().environment));
    EXPECT_EQ(settings.data_folder, GetParam().folder);
    EXPECT_EQ(settings.local_folder, settings.data_folder);
    EXPECT_EQ(settings.cache_folder, GetParam().cache);
    EXPECT_EQ(settings.web_view_cache_folder, std::string(GetParam().folder) + "/cache");
}

// xdg_empty and xdg_unset expect the same folders, so an empty XDG variable counts as unset. In
// both, the folders fall back to HOME plus .local/share or .cache, with the identifier appended.
INSTANTIATE_TEST_SUITE_P(Environment, HostSettingsFolders,
                         testing::Values(folder_case{"xdg",
                                                     {{"XDG_DATA_HOME", "/data/home"},
                                                      {"XDG_CACHE_HOME", "/cache/home"},
                                                      {"HOME", "/home/u"}},
                                                     "/data/home/app.vey.desktop",
                                                     "/cache/home/app.vey.desktop"},
                                         folder_case{"xdg_empty",
                                                     {{"XDG_DATA_HOME", ""},
                                                      {"XDG_CACHE_HOME", ""},
                                                      {"HOME", "/home/u"}},
                                                     "/home/u/.local/share/app.vey.desktop",
                                                     "/home/u/.cache/app.vey.desktop"},
                                         folder_case{"xdg_unset",
                                                     {{"HOME", "/home/u"}},
                                                     "/home/u/.local/share/app.vey.desktop",
                                                     "/home/u/.cache/app.vey.desktop"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The identifier, endpoints and key pass through from the compiled context unchanged, and the
// install mode is expected to be passive.
TEST(HostSettings, CarryTheCompiledInIdentityAndUpdater) {
    const auto context = build_app_context(vey_fixture_assets);
    const auto settings = resolve_host_settings(context, environment_of({{"HOME", "/home/u"}}));
    EXPECT_EQ(settings.identifier, "app.vey.desktop");
    EXPECT_EQ(settings.updater.endpoints, context.updater.endpoints);
    EXPECT_EQ(settings.updater.pubkey, context.updater.pubkey);
    EXPECT_EQ(settings.updater.install_mode, "passive");
}

// The program's own version is parsed here once; one that is no semantic version leaves none.
TEST(HostSettings, ReadTheProgramsVersionOnceAsASemanticVersion) {
    // Each row is one version text and what it must parse to.
    struct version_case {
        const char* version;
        const char* parsed; // its text() as parsed, null for none
    };
    // A leading v is dropped while pre-release and build parts stay, so v1.2.3-rc.1+7 reads as
    // 1.2.3-rc.1+7. Versions with two parts or four parts parse to nothing. The raw text is kept
    // in settings.version either way.
    for (const auto& [version, parsed] :
         {version_case{"0.5.0", "0.5.0"}, version_case{"v1.2.3-rc.1+7", "1.2.3-rc.1+7"},
          version_case{"0.5", nullptr}, version_case{"1.2.3.4", nullptr}}) {
        auto context = build_app_context(vey_fixture_assets);
        // Each round gets a fresh context, so one case's version cannot carry into the next.
        context.app.version = version;
        const auto settings = resolve_host_settings(context, environment_of({{"HOME", "/home/u"}}));
        EXPECT_EQ(settings.version, version);
        if (parsed) {
            ASSERT_TRUE(settings.parsed_version) << version;
            EXPECT_EQ(settings.parsed_version->text(), parsed);
        } else {
            EXPECT_FALSE(settings.parsed_version) << version;
        }
    }
}

// The switch that points the network at local test servers exists in the automation build only.
TEST(HostSettings, ReadTheTestNetworkSwitchOnlyInTheAutomationBuild) {
    // The connect-to list is split on semicolons and empty entries are dropped, so the two entries
    // around ";;" give exactly two items.
    const auto settings = resolve_host_settings(
        build_app_context(vey_fixture_assets),
        environment_of({{"HOME", "/home/u"},
                        {"VEY_TEST_CONNECT_TO", "vantlex.com:443:127.0.0.1:8443;;x:1:y:2"},
                        {"VEY_TEST_CA_FILE", "/tmp/test-ca.pem"},
                        {"VEY_TEST_UPDATER_PUBKEY", "dGVzdCBrZXk="},
                        {"VEY_TEST_UPDATER_CONNECT_SECONDS", "3"},
                        {"VEY_TEST_UPDATER_STALL_SECONDS", "2"}}));
    // A second context taken untouched, to compare against in the build that ignores the switches.
    const auto compiled = build_app_context(vey_fixture_assets).updater;
    // if constexpr fixes the expectations at compile time, one set per build.
    if constexpr (build_settings::automation_allowed) {
        EXPECT_EQ(settings.network.connect_to,
                  (std::vector<std::string>{"vantlex.com:443:127.0.0.1:8443", "x:1:y:2"}));
        EXPECT_EQ(settings.network.ca_file, "/tmp/test-ca.pem");
        EXPECT_EQ(settings.updater.pubkey, "dGVzdCBrZXk=");
        EXPECT_EQ(settings.updater.connect_timeout, std::chrono::seconds(3));
        EXPECT_EQ(settings.updater.stall_limit, std::chrono::seconds(2));
    } else {
        // Outside the automation build every test variable is ignored: there is no network
        // override, and the updater keeps its compiled key and both limits.
        EXPECT_TRUE(settings.network.empty());
        EXPECT_EQ(settings.updater.pubkey, compiled.pubkey);
        EXPECT_EQ(settings.updater.connect_timeout, compiled.connect_timeout);
        EXPECT_EQ(settings.updater.stall_limit, compiled.stall_limit);
    }
}

// Only whole seconds of at least one shorten the updater's limits; anything else keeps them.
TEST(HostSettings, KeepTheUpdaterLimitsForValuesThatAreNotWholeSeconds) {
    // The compiled limits are 30 seconds each, so a refused value shows up as an unchanged 30.
    const auto compiled = build_app_context(vey_fixture_assets).updater;
    EXPECT_EQ(compiled.connect_timeout, std::chrono::seconds(30));
    EXPECT_EQ(compiled.stall_limit, std::chrono::seconds(30));
    // The values are empty, zero, negative, fractional, suffixed and non-numeric text. Each must
    // leave both limits as compiled.
    for (const auto* value : {"", "0", "-1", "2.5", "2s", "abc"}) {
        const auto settings =
            resolve_host_settings(build_app_context(vey_fixture_assets),
                                  environment_of({{"HOME", "/home/u"},
                                                  {"VEY_TEST_UPDATER_CONNECT_SECONDS", value},
                                                  {"VEY_TEST_UPDATER_STALL_SECONDS", value}}));
        EXPECT_EQ(settings.updater.connect_timeout, compiled.connect_timeout) << value;
        EXPECT_EQ(settings.updater.stall_limit, compiled.stall_limit) << value;
    }
}

// chosen is what the automation build must read from text. The other build always expects nullopt.
struct painting_switch_case {
    const char* name;
    const char* text;
    std::optional<painting> chosen; // in the automation build
};

class HostSettingsPainting : public testing::TestWithParam<painting_switch_case> {};

// The switch that chooses how the web view paints exists in the automation build only.
TEST_P(HostSettingsPainting, ReadTheSwitchOnlyInTheAutomationBuild) {
    const auto settings = resolve_host_settings(
        build_app_context(vey_fixture_assets),
        environment_of({{"HOME", "/home/u"}, {"VEY_TEST_PAINTING", GetParam().text}}));
    if constexpr (build_settings::automation_allowed) {
        EXPECT_EQ(settings.test_painting, GetParam().chosen);
    } else {
        EXPECT_EQ(settings.test_painting, std::nullopt);
    }
}

// Matching is exact and case-sensitive: only cpu and gl are recognised, so GL, the empty text and
// unknown words give no choice.
INSTANTIATE_TEST_SUITE_P(Cases, HostSettingsPainting,
                         testing::Values(painting_switch_case{"Cpu", "cpu", painting::cpu},
                                         painting_switch_case{"Gl", "gl", painting::gl},
                                         painting_switch_case{"OtherCase", "GL", std::nullopt},
                                         painting_switch_case{"Empty", "", std::nullopt},
                                         painting_switch_case{"Unknown", "fast", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without VEY_TEST_PAINTING, no choice is recorded in either build.
TEST(HostSettings, LeaveThePaintingToTheMachineWithoutTheSwitch) {
    const auto settings = resolve_host_settings(build_app_context(vey_fixture_assets),
                                                environment_of({{"HOME", "/home/u"}}));
    EXPECT_EQ(settings.test_painting, std::nullopt);
}

// in_automation and otherwise are the expected painting in the build that reads the switch and in
// the one that does not.
struct resolved_painting_case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> device_nodes;
    painting in_automation;
    painting otherwise;
};

class HostSettingsWebViewPainting : public testing::TestWithParam<resolved_painting_case> {};

// The web view's painting is decided once, with the settings: the test's switch where the build
// reads it, else the machine's GL and device nodes.
TEST_P(HostSettingsWebViewPainting, FollowsTheSwitchElseTheMachine) {
    // Empty files named after device nodes in a fresh temporary folder. Only their names matter;
    // the folder's path is passed as the third argument.
    const testing_support::temp_folder devices;
    for (const auto& node : GetParam().device_nodes) {
        testing_support::write_text(devices / node, "");
    }
    auto environment = GetParam().environment;
    // emplace adds HOME without touching the case's own variables.
    environment.emplace("HOME", "/home/u");
    const auto settings = resolve_host_settings(build_app_context(vey_fixture_assets),
                                                environment_of(environment), devices.path());
    // The build decides which of the two expectations applies.
    EXPECT_EQ(settings.web_view_painting,
              build_settings::automation_allowed ? GetParam().in_automation : GetParam().otherwise);
}

// NoGpu has no node, so cpu. Gpu has renderD128, so gl. LIBGL_ALWAYS_SOFTWARE=1 forces cpu despite
// the node. The switch only wins where it is read: GlChosenWithoutGpu is gl there and cpu
// otherwise, and CpuChosenWithGpu with card0 is cpu there and gl otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostSettingsWebViewPainting,
    testing::Values(
        resolved_painting_case{"NoGpu", {}, {}, painting::cpu, painting::cpu},
        resolved_painting_case{"Gpu", {}, {"renderD128"}, painting::gl, painting::gl},
        resolved_painting_case{"GpuDrawnInSoftware",
                               {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
                               {"renderD128"},
                               painting::cpu,
                               painting::cpu},
        resolved_painting_case{
            "GlChosenWithoutGpu", {{"VEY_TEST_PAINTING", "gl"}}, {}, painting::gl, painting::cpu},
        resolved_painting_case{"CpuChosenWithGpu",
                               {{"VEY_TEST_PAINTING", "cpu"}},
                               {"card0"},
                               painting::cpu,
                               painting::gl}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vey
