/*
 * Tests the dialog service: save and open pass their options to the host as a dialog request, the
 * rig supplies the path the user chose, and that path is admitted into the shared file_scope the
 * service was built with. dialog_request_for is also checked on its own for the options it
 * refuses.
 */
#include "fake_host.hpp"
#include "services/dialog/dialog_service.hpp"

#include <gtest/gtest.h>

namespace vey::services {
namespace {

using testing_support::bridge_rig;
using kind = bridge::dialog_request::kind;

class DialogService : public testing::Test {
protected:
    // scope is declared before service, so it exists when handed over, and the test reads the same
    // scope the service writes.
    DialogService() : scope(std::make_shared<file_scope>()), service(scope) { rig.attach(service); }

    // Sets the host's next dialog answer first (nullopt meaning cancelled), then wraps the options
    // under "options" as the page sends them.
    std::optional<bridge::answer> choose(const char* operation, nlohmann::json options,
                                         std::optional<std::string> chosen) {
        rig.host->next_dialog_answer = std::move(chosen);
        return rig.call("dialog", operation, nlohmann::json{{"options", std::move(options)}});
    }

    bridge_rig rig;
    std::shared_ptr<file_scope> scope;
    dialog_service service;
};

TEST_F(DialogService, SaveShowsTheRequestedDialogAndAdmitsTheChosenFile) {
    const auto answer = choose(
        "save",
        {{"defaultPath", "vey-url.svg"}, {"filters", {{{"name", "SVG"}, {"extensions", {"svg"}}}}}},
        "/home/ana/vey-url.svg");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, "/home/ana/vey-url.svg");
    ASSERT_EQ(rig.host->dialog_requests.size(), 1u);
    const auto& request = rig.host->dialog_requests[0];
    EXPECT_EQ(request.type, kind::save);
    EXPECT_EQ(request.default_path, "vey-url.svg");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "SVG");
    EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"svg"});
    EXPECT_TRUE(scope->allows("/home/ana/vey-url.svg"));
    EXPECT_FALSE(scope->allows("/home/ana/other.svg"));
}

TEST_F(DialogService, OpenPicksAFileOrAFolderAndAdmitsAccordingly) {
    auto file = choose("open", {{"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}},
                       "/data/rows.csv");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value, "/data/rows.csv");
    EXPECT_EQ(rig.host->dialog_requests.back().type, kind::open_file);
    EXPECT_TRUE(scope->allows("/data/rows.csv"));
    EXPECT_FALSE(scope->allows("/data/other.csv"));

    // A folder admits itself and the files directly inside it, but not those in subfolders.
    auto folder = choose("open", {{"directory", true}}, "/data/out");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->value, "/data/out");
    EXPECT_EQ(rig.host->dialog_requests.back().type, kind::open_folder);
    EXPECT_TRUE(scope->allows("/data/out"));
    EXPECT_TRUE(scope->allows("/data/out/row-1.png"));
    EXPECT_FALSE(scope->allows("/data/out/deeper/row-1.png"));
}

// Cancelling answers null as a value, not a failure, and admits nothing, so even "/" stays
// refused.
TEST_F(DialogService, CancellingAnswersNullAndAdmitsNothing) {
    for (const char* operation : {"save", "open"}) {
        const auto answer = choose(operation, nlohmann::json::object(), std::nullopt);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type, bridge::answer::kind::value);
        EXPECT_TRUE(answer->value.is_null());
    }
    EXPECT_FALSE(scope->allows("/"));
}

// Multiple selection is refused, as are non-boolean flags and filters that are not a list of
// objects with a name and text extensions; no options at all, or filters set to null, are
// accepted.
TEST(DialogRequest, RefusesOptionsItCannotHonour) {
    const nlohmann::json refused[] = {
        {{"options", {{"multiple", true}}}},
        // Not booleans: refused, never read as one (nor thrown on).
        {{"options", {{"multiple", "yes"}}}},
        {{"options", {{"directory", 1}}}},
        {{"options", {{"directory", {{"a", true}}}}}},
        {{"options", {{"filters", "svg"}}}},
        {{"options", {{"filters", {{{"name", "SVG"}}}}}}},
        {{"options", {{"filters", {{{"name", "SVG"}, {"extensions", {1}}}}}}}},
    };
    for (const auto& args : refused) {
        EXPECT_FALSE(dialog_request_for("open", args)) << args.dump();
    }
    EXPECT_TRUE(dialog_request_for("open", nlohmann::json::object()));
    EXPECT_TRUE(dialog_request_for("save", {{"options", {{"filters", nullptr}}}}));
}

} // namespace
} // namespace vey::services
