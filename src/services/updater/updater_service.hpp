#pragma once

// The updater service: finds a newer version of the program on the update server, downloads it,
// checks its signature and hands over to its setup program.
//
// updater.check {} asks each configured endpoint in turn with GET, Accept "application/json" and
//   User-Agent "vey-updater/<version>". Every endpoint must be https (else the check fails with
//   not_https_text at once). The first 2xx answer decides: 204 means no update (null); any other
//   2xx body is the manifest (manifest.hpp), whose errors fail the check. Another status or a
//   failed request moves on to the next endpoint; when none is left the check fails with
//   no_release_text. A version not greater than the program's own answers null; a greater one
//   is kept as a host object and answered as {rid, currentVersion, version, date, body, rawJson}.
// updater.download-and-install {onEvent: channel, rid} GETs the package with Accept
//   "application/octet-stream", sends {event: "Started", data: {contentLength: size or null}}
//   before the first piece, {event: "Progress", data: {chunkLength}} for every piece and
//   {event: "Finished"} after the last, streaming the pieces into a private file of a new
//   download folder below the cache folder (download_folder.hpp). Then it checks the signature
//   (package_signature.hpp), prepares the setup program (setup_package.hpp) and checks that it
//   can be started; any failure answers its error text, nothing has been started and the
//   download and setup folders are gone. On success it never answers: the program ends in the
//   orderly way (every exit step runs), the setup program is started with installer_command's
//   arguments, environment and folder lock, and the process ends with exit code 0. The pending
//   update stays until resources.close, so a failed attempt can be retried.
//
// Both requests ask for the body as it is stored (Accept-Encoding: identity) and take it as it
// arrives, never decoded: what is counted, written and checked are the bytes received.
//
// Both requests fail when they have not connected within the updater settings' connect_timeout
// or receive less than a byte a second for their stall_limit; a download cut short so answers
// like any failed download, a check moves on to the next endpoint. At the exit step a download
// still running is canceled and its folder removed, a setup being copied or unpacked stops
// (within a piece, setup_package.hpp) and its folder is removed, and so is a prepared setup that
// was not handed over yet; one prepared after the exit step is removed, never handed over. At
// start-up a worker removes the download and setup folders that earlier runs left behind, but
// not one that a setup still running from it holds locked (download_folder.hpp).
//
// The network runs on the service's own engine thread (no cookies; in the automation build the
// test network settings apply), the signature check and unpacking on a worker, the hand-over on
// the main thread.

#include "base/launch_command.hpp"
#include "bridge/service.hpp"
#include "net/curl_engine.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

namespace vey::services {

inline constexpr const char* no_release_text =
    "could not fetch a valid release JSON from the remote";

// "the updater endpoint `<url>` is not an https URL"
std::string not_https_text(const std::string& url);
// "the update server answered <status> for the package"
std::string package_status_text(long status);

// The package's size from the response's Content-Length: decimal digits only; nullopt without
// a valid header.
std::optional<std::uint64_t> package_size(const net::response_head& head);

struct release;
struct prepared_setup;

class updater_service : public bridge::service {
public:
    using installer_start = std::function<result<void>(const launch_command&)>;

    struct options {
        // How the setup program is started; tests record instead.
        installer_start start_installer;
        // The program's own arguments, handed on to the setup program.
        std::function<std::vector<std::string>()> program_arguments;
        // Whether the program file was installed by the setup program (a packaging setting).
        bool installed_by_setup = false;
    };

    // The program's own hand-over: spawn_detached, the remembered arguments, the build's setup
    // mark.
    static options program_options();

    explicit updater_service(options chosen = program_options());
    ~updater_service() override;

    std::string_view name() const override { return "updater"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;
    void exit() override;

private:
    struct check_run;
    struct download_run;
    struct download_call;

    void check(bridge::call call, bridge::reply reply);
    void ask_endpoint(std::shared_ptr<check_run> run);
    void decide(const std::shared_ptr<check_run>& run, const std::string& manifest);
    nlohmann::json keep(release found);
    void download(bridge::call call, bridge::reply reply);
    // Reads and checks a download-and-install call: its channel, its update resource, the
    // update's signature against the updater's key and its URL; fails with the answer's text.
    result<download_call> read_download(const bridge::call& call);
    // Makes the download's private folder and file and starts the request; each failure answers
    // the call.
    void start_download(download_call accepted, bridge::reply reply);
    void finish_download(std::shared_ptr<download_run> run);
    void hand_over(std::shared_ptr<download_run> run);

    options m_options;
    bridge::service_host* m_host = nullptr;
    std::shared_ptr<net::curl_engine> m_engine;
    std::stop_source m_stopping; // requested at the exit step
    std::mutex m_lock;
    std::unordered_set<std::uint32_t> m_pending; // resource ids of our updates
    // A setup prepared and not yet handed over: kept here rather than in the task that hands it
    // over, as a task posted to a main loop that has already ended is never run nor let go.
    std::shared_ptr<prepared_setup> m_prepared;
    bool m_exiting = false;
};

} // namespace vey::services
