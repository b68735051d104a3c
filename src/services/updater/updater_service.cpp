/*
 * Serves the updater's two bridge operations over one curl engine. "check" asks each configured
 * endpoint in turn for a manifest, reads the release for this platform, and stores a newer one as
 * a resource whose id goes back in the reply. "download-and-install" takes such an id, decodes the
 * package signature, and streams the package into a private folder while feeding the signature and
 * sending Started, Progress and Finished events. At the end a worker verifies the package,
 * prepares the setup and checks that it can start; the main thread then hands it to the exit step,
 * which starts the installer. m_lock guards m_pending, m_prepared and m_exiting, which exit(), the
 * worker and the main thread share.
 */
#include "services/updater/updater_service.hpp"

#include "base/fd_guard.hpp"
#include "base/fd_io.hpp"
#include "base/os_error.hpp"
#include "bridge/arguments.hpp"
#include "config/build_settings.hpp"
#include "services/updater/download_folder.hpp"
#include "services/updater/installer_launch.hpp"
#include "services/updater/manifest.hpp"
#include "services/updater/package_signature.hpp"
#include "services/updater/setup_package.hpp"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vey::services {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t manifest_limit = 4 * 1024 * 1024;
constexpr const char* manifest_too_large_text = "the updater response is larger than 4 MiB";

bool is_success(long status) {
    return status >= 200 && status < 300;
}

// Redirects stay on https, like the endpoints themselves.
result<std::string> https_only(const std::string& url) {
    if (url.rfind("https://", 0) != 0) {
        return error{not_https_text(url)};
    }
    return url;
}

// A manifest request: the status and the body, then one call of `done`.
class manifest_client : public net::fetch_client {
public:
    using completion = std::function<void(result<std::optional<std::string>>)>;
    // done(value): a 2xx answer (nullopt for 204); done(error): try the next endpoint.
    explicit manifest_client(completion done) : m_done(std::move(done)) {}

    void on_head(const net::response_head& head, const std::string&) override {
        m_status = head.status;
    }
    net::body_answer on_body(std::span<const std::uint8_t> bytes) override {
        // The limit applies to the total after this piece: once 4 MiB is held, even one more byte
        // stops the body. A non-2xx body is never kept.
        if (!is_success(m_status) || m_body.size() + bytes.size() > manifest_limit) {
            return net::body_answer::stop;
        }
        m_body.append(bytes.begin(), bytes.end());
        return net::body_answer::take;
    }
    void on_finished() override {
        if (!is_success(m_status)) {
            m_done(error{"the update server answered " + std::to_string(m_status)});
        } else {
            m_done(m_status == 204 ? std::nullopt : std::optional<std::string>(m_body));
        }
    }
    void on_failed(const std::string& why) override {
        m_done(error{m_body.size() >= manifest_limit ? manifest_too_large_text : why});
    }

private:
    completion m_done;
    long m_status = 0;
    std::string m_body;
};

// What check found, kept as a resource until a download names its id.
struct pending_update {
    std::string url;
    std::string signature;
};

} // namespace

std::string not_https_text(const std::string& url) {
    return "the updater endpoint `" + url + "` is not an https URL";
}

std::optional<std::uint64_t> package_size(const net::response_head& head) {
    for (const auto& [name, value] : head.headers) {
        // The header name is matched case-insensitively and in full, and the first Content-Length
        // header wins.
        if (name.size() == 14 && ::strncasecmp(name.c_str(), "content-length", 14) == 0) {
            std::uint64_t length = 0;
            const auto [end, failed] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            // The whole value must be decimal digits: "1048576" gives 1048576, while " 12", "12x",
            // "+12" or an empty value give nullopt.
            if (failed != std::errc() || end != value.data() + value.size() || value.empty()) {
                return std::nullopt;
            }
            return length;
        }
    }
    return std::nullopt;
}

std::string package_status_text(long status) {
    return "the update server answered " + std::to_string(status) + " for the package";
}

// Shared by the callbacks of one check; next is the index of the endpoint still to ask.
struct updater_service::check_run {
    std::vector<std::string> endpoints;
    std::size_t next = 0;
    bridge::reply reply;
};

// The state of one download; the engine's thread writes it until on_finished or on_failed, then
// a worker and the main thread take it over, one after the other.
struct updater_service::download_run : net::fetch_client {
    updater_service* owner = nullptr;
    bridge::channel events;
    bridge::reply reply;
    package_signature signature;
    private_folder folder; // locked while the download runs
    fd_guard file;
    long status = 0;
    // Empty when the server sent no usable Content-Length; it becomes a null contentLength in the
    // Started event.
    std::optional<std::uint64_t> total;
    bool started = false;
    std::string failure;
    // Weak, so the run does not keep itself alive; on_finished turns it into a shared_ptr for
    // finish_download.
    std::weak_ptr<download_run> self;

    download_run(bridge::channel channel, package_signature checked)
        : events(std::move(channel)), signature(std::move(checked)) {}

    fs::path package() const { return folder.path() / "package"; }

    // Started goes out once, before the first Progress, or at the end for an empty body, so
    // Finished never comes without it.
    void announce() {
        if (!started) {
            started = true;
            events.send({{"event", "Started"},
                         {"data", {{"contentLength", total ? nlohmann::json(*total) : nullptr}}}});
        }
    }
    void on_head(const net::response_head& head, const std::string&) override {
        status = head.status;
        total = package_size(head);
    }
    net::body_answer on_body(std::span<const std::uint8_t> bytes) override {
        if (!is_success(status)) {
            return net::body_answer::stop;
        }
        // An empty piece is accepted without announcing, writing or hashing anything.
        if (bytes.empty()) {
            return net::body_answer::take;
        }
        announce();
        events.send({{"event", "Progress"}, {"data", {{"chunkLength", bytes.size()}}}});
        // A piece reaches the signature only after it is on disk, so the bytes hashed are the
        // bytes finish() later reads for an "Ed" signature.
        if (const int why = write_all(file.get(), bytes.data(), bytes.size())) {
            // Kept so that on_failed tells this reason instead of the engine's.
            failure = "cannot write the downloaded package: " + os_error_reason(why);
            return net::body_answer::stop;
        }
        signature.update(bytes);
        return net::body_answer::take;
    }
    void on_finished() override {
        if (!is_success(status)) {
            fail(package_status_text(status));
            return;
        }
        announce();
        events.send({{"event", "Finished"}});
        // The file is closed before the worker reads the package.
        file.reset();
        owner->finish_download(self.lock());
    }
    void on_failed(const std::string& why) override {
        // The own write failure comes first, then a non-2xx status, then the engine's reason.
        fail(!failure.empty()                ? failure
             : status && !is_success(status) ? package_status_text(status)
                                             : why);
    }
    // The folder is removed before the reply fails, so no partial package outlives a failed
    // download.
    void fail(const std::string& why) {
        file.reset();
        folder.remove();
        events.end();
        reply.fail(why);
    }
};

updater_service::options updater_service::program_options() {
    return {spawn_detached, [] { return current_launch().arguments; },
            build_settings::installed_by_setup};
}

updater_service::updater_service(options chosen) : m_options(std::move(chosen)) {}

// Stops the engine so that no transfer keeps calling back into this object after it is gone.
updater_service::~updater_service() {
    if (m_engine) {
        m_engine->stop();
    }
}

void updater_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    const auto& settings = host.settings();
    // A package is compressed already: it is asked for and taken as it is stored.
    m_engine = std::make_shared<net::curl_engine>(
        net::engine_settings{.ca_file = settings.network.ca_file,
                             .connect_to = settings.network.connect_to,
                             .user_agent = "vey-updater/" + settings.version,
                             .thread_name = "vey-updater",
                             .connect_timeout = settings.updater.connect_timeout,
                             .stall_limit = settings.updater.stall_limit,
                             .decode_content = false});
    // Downloads and setups of earlier runs that ended without their exit steps.
    host.run_on_worker([cache = settings.cache_folder] { remove_leftovers(cache); });
    operations.add("updater", "check", [this](bridge::call call, bridge::reply reply) {
        check(std::move(call), std::move(reply));
    });
    operations.add("updater", "download-and-install",
                   [this](bridge::call call, bridge::reply reply) {
                       download(std::move(call), std::move(reply));
                   });
}

void updater_service::exit() {
    // The stop is requested first so a worker inside prepare_setup ends its copy or unpacking
    // between pieces.
    m_stopping.request_stop();
    std::shared_ptr<prepared_setup> dropped;
    {
        std::lock_guard guard(m_lock);
        // m_exiting is set under the lock that finish_download also takes, so a setup is either
        // never stored or stored before it is taken here.
        m_exiting = true;
        dropped = std::move(m_prepared);
    }
    // The setup is dropped outside the lock, so removing its folder does not hold m_lock.
    dropped.reset(); // its folder goes now
    if (m_engine) {
        m_engine->stop();
    }
}

void updater_service::check(bridge::call, bridge::reply reply) {
    auto run = std::make_shared<check_run>();
    run->endpoints = m_host->settings().updater.endpoints;
    run->reply = std::move(reply);
    // Every endpoint must be https before any is asked; one that is not fails the whole check.
    for (const auto& endpoint : run->endpoints) {
        if (auto checked = https_only(endpoint); !checked) {
            run->reply.fail(checked.error_text());
            return;
        }
    }
    ask_endpoint(std::move(run));
}

void updater_service::ask_endpoint(std::shared_ptr<check_run> run) {
    // Example: with two endpoints, a 500 from the first asks the second; if that fails too, next
    // equals the size and the check fails with no_release_text.
    if (run->next == run->endpoints.size()) {
        run->reply.fail(no_release_text);
        return;
    }
    net::fetch_request request{"GET",
                               run->endpoints[run->next++],
                               {{"Accept", "application/json"}},
                               std::nullopt,
                               https_only};
    m_engine->start(
        std::move(request),
        std::make_shared<manifest_client>([this, run](result<std::optional<std::string>> answered) {
            if (!answered) {
                ask_endpoint(run);
            } else if (!*answered) {
                run->reply.ok(nullptr);
            } else {
                decide(run, **answered);
            }
        }));
}

void updater_service::decide(const std::shared_ptr<check_run>& run, const std::string& manifest) {
    // Parsed without exceptions; malformed text gives a discarded value.
    const auto parsed = nlohmann::json::parse(manifest, nullptr, false);
    if (parsed.is_discarded()) {
        run->reply.fail(manifest_not_object_text);
        return;
    }
    auto found = read_manifest(parsed, platform_keys(m_options.installed_by_setup));
    if (!found) {
        run->reply.fail(found.error_text());
        return;
    }
    const auto& own = m_host->settings().parsed_version;
    // A release that is not newer answers null, like a 204. Without a parsed own version, any
    // release found counts as newer.
    if (own && compare_precedence(found->version, *own) <= 0) {
        run->reply.ok(nullptr);
        return;
    }
    // Room is checked before keep adds the resource, so the failure is told as too many objects.
    if (!m_host->resources().has_room()) {
        run->reply.fail(bridge::too_many_objects_text);
        return;
    }
    run->reply.ok(keep(std::move(found).value()));
}

nlohmann::json updater_service::keep(release found) {
    const auto rid = m_host->resources().add(
        std::make_shared<pending_update>(pending_update{found.url, found.signature}));
    {
        std::lock_guard guard(m_lock);
        // Only ids recorded here are accepted by read_download, so a resource of another kind
        // cannot be passed as an update.
        m_pending.insert(rid);
    }
    return {{"rid", rid},
            {"currentVersion", m_host->settings().version},
            {"version", found.version.text()},
            {"date", found.date ? nlohmann::json(*found.date) : nullptr},
            {"body", found.notes ? nlohmann::json(*found.notes) : nullptr},
            {"rawJson", found.raw}};
}

// A download-and-install call that has passed its checks.
struct updater_service::download_call {
    std::uint32_t channel = 0;
    std::string url;
    package_signature signature; // decoded with the updater's key
};

void updater_service::download(bridge::call call, bridge::reply reply) {
    auto accepted = read_download(call);
    if (!accepted) {
        reply.fail(accepted.error_text());
        return;
    }
    start_download(std::move(accepted).value(), std::move(reply));
}

// Checks in order: the channel, the resource id, that the id belongs to a kept update, that the
// signature decodes with the configured key, and that the package URL is https.
result<updater_service::download_call> updater_service::read_download(const bridge::call& call) {
    const auto& args = call.args();
    const auto channel =
        args.contains("onEvent") ? bridge::channel_id(args["onEvent"]) : std::nullopt;
    if (!channel) {
        return error{
            bridge::invalid_args_text("onEvent", "download-and-install", "expected a channel")};
    }
    const auto rid = bridge::resource_id_argument(args, "download-and-install");
    if (!rid) {
        return error{rid.error_text()};
    }
    std::shared_ptr<pending_update> update;
    {
        std::lock_guard guard(m_lock);
        if (m_pending.contains(*rid)) {
            update = m_host->resources().get<pending_update>(*rid);
        }
    }
    if (!update) {
        return error{bridge::invalid_resource_text(*rid)};
    }
    auto checked = package_signature::decode(m_host->settings().updater.pubkey, update->signature);
    if (!checked) {
        return std::move(checked).take_error();
    }
    if (auto url = https_only(update->url); !url) {
        return std::move(url).take_error();
    }
    return download_call{*channel, update->url, std::move(checked).value()};
}

void updater_service::start_download(download_call accepted, bridge::reply reply) {
    auto folder = make_private_folder(m_host->settings().cache_folder, download_prefix);
    if (!folder) {
        reply.fail(folder.error_text());
        return;
    }
    auto run = std::make_shared<download_run>(m_host->open_channel(accepted.channel),
                                              std::move(accepted.signature));
    run->owner = this;
    run->self = run;
    run->reply = std::move(reply);
    run->folder = std::move(folder).value();
    // O_EXCL in a new folder means the package file is always created fresh, readable and writable
    // by the user only.
    run->file =
        fd_guard(::open(run->package().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!run->file.valid()) {
        // fail also removes the new folder and ends the event channel.
        run->fail("cannot write the downloaded package: " + os_error_reason(errno));
        return;
    }
    net::fetch_request request{"GET",
                               std::move(accepted.url),
                               {{"Accept", "application/octet-stream"}},
                               std::nullopt,
                               https_only};
    m_engine->start(std::move(request), run);
}

void updater_service::finish_download(std::shared_ptr<download_run> run) {
    m_host->run_on_worker([this, run] {
        // The package is verified before anything of it is used; a failed check skips
        // prepare_setup and keeps its error.
        auto verified = run->signature.finish(run->package());
        auto setup = verified ? prepare_setup(run->package(), m_host->settings().cache_folder,
                                              m_stopping.get_token())
                              : std::move(verified).take_error();
        // Found out now, while the program still runs and a failure can be told to the user.
        // A setup that cannot start is let go (its folder with it) before the failure is told.
        if (setup) {
            if (auto startable = check_startable(setup->program); !startable) {
                setup = std::move(startable).take_error();
            }
        }
        if (!setup) {
            run->fail(setup.error_text());
            return;
        }
        // The download folder goes once the setup lies in a folder of its own.
        run->folder.remove();
        auto prepared = std::make_shared<prepared_setup>(std::move(setup).value());
        {
            std::lock_guard guard(m_lock);
            if (!m_exiting) {
                m_prepared = std::move(prepared);
                // m_prepared is stored under the lock, so either hand_over finds it or exit drops
                // it, never both.
                m_host->post_to_main([this, run] { hand_over(run); });
                return;
            }
        }
        prepared.reset(); // the program is ending: nothing is handed over
        // The user is told the update stopped because the program is ending.
        run->fail(setup_stopped_text);
    });
}

void updater_service::hand_over(std::shared_ptr<download_run> run) {
    std::shared_ptr<prepared_setup> setup;
    {
        std::lock_guard guard(m_lock);
        setup = std::move(m_prepared);
    }
    // An empty m_prepared means exit took and dropped the setup first.
    if (!setup) {
        return; // removed by the exit step
    }
    run->events.end();
    // The reply is released without answering, since the program ends and the installer takes
    // over.
    run->reply.release();
    auto command =
        installer_command(setup->program, setup->folder.path(), setup->folder.lock_descriptor(),
                          m_options.program_arguments());
    // The exit step holds setup, keeping its folder and lock alive until the installer has been
    // started.
    m_host->exit().request_exit([start = m_options.start_installer, command, setup] {
        if (const auto started = start(command); !started) {
            // A setup that cannot be started is removed before the program ends.
            setup->folder.remove();
            // Ending with 0 would claim a hand-over that did not happen.
            std::fprintf(stderr, "vey: update failed: %s\n", started.error_text().c_str());
            std::exit(1);
        }
        // From here on the setup's folder is the setup's: it runs from it, holding its lock.
        setup->folder.keep();
    });
}

} // namespace vey::services
