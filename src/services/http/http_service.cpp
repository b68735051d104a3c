/*
 * Turns the page's http calls into network requests. decode_start reads http.start's arguments
 * into a fetch_request, from a JSON object or, when the body is raw bytes, from the call's header
 * values. start_request checks the URL and attaches the body, then admit creates a transfer and
 * answers a request id. send, read-body and the two cancels find the transfer by id and role and
 * pass the call on to it. attach builds the engine on the cookie jar's share handle, start opens
 * the jar, and exit stops the engine before saving the jar.
 */
#include "services/http/http_service.hpp"

#include "bridge/arguments.hpp"

#include "bridge/command_bridge.hpp"
#include "net/request_headers.hpp"
#include "services/http/transfer.hpp"
#include "services/http/url_check.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vey::services {

namespace {

// fetch upper-cases these methods, and only these.
constexpr std::string_view normalised_methods[] = {"DELETE",  "GET",  "HEAD",
                                                   "OPTIONS", "POST", "PUT"};

// Each char is cast to unsigned char first, since std::toupper of a negative value other than EOF
// is undefined; for example "post" becomes "POST".
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

result<net::header_list> decode_headers(const nlohmann::json& pairs) {
    net::header_list headers;
    // An absent headers argument arrives here as null and means no headers.
    if (pairs.is_null()) {
        return headers;
    }
    const auto wrong =
        error{bridge::invalid_args_text("headers", "start", "expected a list of pairs")};
    if (!pairs.is_array()) {
        return wrong;
    }
    for (const auto& pair : pairs) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            return wrong;
        }
        // A header the network layer rejects fails the whole call with that error. One it accepts
        // as an empty value is dropped without an error.
        auto accepted = net::accept_header(pair[0].get<std::string>(), pair[1].get<std::string>());
        if (!accepted) {
            return std::move(accepted).take_error();
        }
        if (*accepted) {
            headers.push_back(std::move(**accepted));
        }
    }
    return headers;
}

// The arguments as one JSON object, whichever form the call took.
result<nlohmann::json> start_arguments(const bridge::call& call) {
    // A JSON body carries every argument, and a non-null data member there is refused, because
    // body bytes must travel raw.
    if (std::holds_alternative<nlohmann::json>(call.body)) {
        const auto& args = call.args();
        if (const auto data = args.find("data"); data != args.end() && !data->is_null()) {
            return error{
                bridge::invalid_args_text("data", "start", "expected raw bytes as the body")};
        }
        return args;
    }
    // With a raw body only method, url and headers are read from the header values. A missing one
    // stays absent, so decode_start applies its default or its error.
    auto args = nlohmann::json::object();
    for (const char* name : {"method", "url"}) {
        if (const auto found = call.headers.find(name); found != call.headers.end()) {
            args[name] = found->second;
        }
    }
    if (const auto found = call.headers.find("headers"); found != call.headers.end()) {
        // The text is parsed without exceptions, so malformed JSON yields a discarded value, which
        // fails with the same text as a value that is not a list.
        args["headers"] = nlohmann::json::parse(found->second, nullptr, false);
        if (args["headers"].is_discarded()) {
            return error{bridge::invalid_args_text("headers", "start", "expected a list of pairs")};
        }
    }
    return args;
}

std::string user_agent() {
    // Built from the version of the libcurl in use at run time, not the one the build was compiled
    // against.
    return std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
}

} // namespace

result<net::fetch_request> decode_start(const bridge::call& call) {
    auto args = start_arguments(call);
    if (!args) {
        return std::move(args).take_error();
    }
    net::fetch_request spec;
    const auto method = args->find("method");
    if (method != args->end() && !method->is_string()) {
        return error{bridge::invalid_args_text("method", "start", "expected a text")};
    }
    // An absent method defaults to GET, while a present one that is not text fails instead of
    // defaulting.
    spec.method = method == args->end() ? "GET" : method->get<std::string>();
    if (!net::is_token(spec.method)) {
        return error{"invalid HTTP method: " + spec.method};
    }
    // Only the six names above are upper-cased. "delete" becomes "DELETE", but "patch" passes the
    // token check and stays "patch".
    const auto normalised = upper(spec.method);
    if (std::find(std::begin(normalised_methods), std::end(normalised_methods), normalised) !=
        std::end(normalised_methods)) {
        spec.method = normalised;
    }
    const auto url = args->find("url");
    if (url == args->end() || !url->is_string()) {
        return error{bridge::invalid_args_text("url", "start", "expected a text")};
    }
    spec.url = url->get<std::string>();
    const auto headers = args->find("headers");
    // A missing headers member is passed on as null, which decode_headers reads as an empty list.
    auto decoded = decode_headers(headers == args->end() ? nlohmann::json() : *headers);
    if (!decoded) {
        return std::move(decoded).take_error();
    }
    spec.headers = std::move(decoded).value();
    return spec;
}

http_service::~http_service() {
    // m_engine is null when attach never ran.
    if (m_engine) {
        m_engine->stop();
    }
}

void http_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    m_resources = std::make_shared<http_resources>(host.resources());
    const auto& settings = host.settings();
    // Only the folder is kept here; the jar is opened later, by start.
    m_jar_folder = settings.local_folder.string();
    m_engine = std::make_shared<net::curl_engine>(
        net::engine_settings{.cookies = m_jar.share(),
                             .ca_file = settings.network.ca_file,
                             .connect_to = settings.network.connect_to,
                             .user_agent = user_agent(),
                             .origin = bridge::local_origin,
                             .thread_name = "vey-http"});
    // Registers a member function under "http". The handler captures this, so the service must
    // outlive every call routed through the operation table.
    const auto add = [this, &operations](const char* name, auto member) {
        operations.add("http", name, [this, member](bridge::call call, bridge::reply reply) {
            (this->*member)(std::move(call), std::move(reply));
        });
    };
    add("start", &http_service::start_request);
    add("send", &http_service::send);
    add("read-body", &http_service::read_body);
    // Both cancels share one handler and differ only in the role the id must have, so a body id
    // never cancels as a request id, nor the reverse.
    operations.add("http", "cancel", [this](bridge::call call, bridge::reply reply) {
        cancel(std::move(call), std::move(reply), http_resources::kind::request);
    });
    operations.add("http", "cancel-body", [this](bridge::call call, bridge::reply reply) {
        cancel(std::move(call), std::move(reply), http_resources::kind::body);
    });
}

result<void> http_service::start() {
    if (m_jar_folder.empty()) {
        return error{no_local_folder_text};
    }
    return m_jar.open(m_jar_folder);
}

void http_service::exit() {
    // The engine stops first so that no transfer is using the cookie share while the jar is
    // written.
    if (m_engine) {
        m_engine->stop();
    }
    if (const auto saved = m_jar.save(); !saved) {
        // exit has no caller to answer, so a failed save is only reported on stderr.
        std::fprintf(stderr, "vey: %s\n", saved.error_text().c_str());
    }
}

void http_service::start_request(bridge::call call, bridge::reply reply) {
    auto request = decode_start(call);
    if (!request) {
        return reply.fail(request.error_text());
    }
    // The URL is checked against the call's scopes before anything is created. check_target keeps
    // its own copy of the scopes so that each redirect target can be checked the same way after
    // the call is gone.
    auto target = admitted_url(request->url, call.scopes);
    if (!target) {
        return reply.fail(target.error_text());
    }
    request->url = std::move(target).value();
    request->check_target = [scopes = call.scopes](const std::string& url) {
        return admitted_url(url, scopes);
    };
    if (std::holds_alternative<bridge::streamed_bytes>(call.body)) {
        // The engine's body stream is read off the main thread.
        m_host->run_on_worker([this, request = std::move(request).value(),
                               body = std::move(call.body), reply = std::move(reply)]() mutable {
            // When the stream cannot be read whole the call fails, and no id is made.
            request.body = bridge::whole_bytes(body);
            if (!request.body) {
                return reply.fail(unreadable_body_text);
            }
            admit(std::move(request), std::move(reply));
        });
        return;
    }
    // A body that is not streamed is taken on the calling thread.
    request->body = bridge::whole_bytes(call.body);
    admit(std::move(request).value(), std::move(reply));
}

void http_service::admit(net::fetch_request request, bridge::reply reply) {
    // Checked before the transfer exists, so a full table fails the call without creating anything
    // or touching the network.
    if (!m_host->resources().has_room()) {
        return reply.fail(bridge::too_many_objects_text);
    }
    auto job = std::make_shared<transfer>(std::move(request), m_resources, m_engine);
    // Until send hands the transfer to the engine, this handle in the table is the transfer's only
    // owner.
    const auto rid = m_resources->add(std::make_shared<transfer_handle>(job, m_resources),
                                      http_resources::kind::request);
    reply.ok(rid);
}

void http_service::send(bridge::call call, bridge::reply reply) {
    const auto rid = bridge::resource_id_argument(call.args(), "send");
    if (!rid) {
        return reply.fail(rid.error_text());
    }
    const auto handle = m_resources->find(*rid, http_resources::kind::request);
    if (!handle) {
        return reply.fail(bridge::invalid_resource_text(*rid));
    }
    // claim_send is false for a request already sent or abandoned, and it leaves the reply
    // untouched, so the reply is failed here. On true, the transfer owns the reply and answers it
    // when the head arrives or the request fails.
    if (!handle->target()->claim_send(reply, *rid)) {
        reply.fail("request " + std::to_string(*rid) + " was already sent");
    }
}

void http_service::read_body(bridge::call call, bridge::reply reply) {
    const auto rid = bridge::resource_id_argument(call.args(), "read-body");
    if (!rid) {
        return reply.fail(rid.error_text());
    }
    const auto handle = m_resources->find(*rid, http_resources::kind::body);
    if (!handle) {
        return reply.fail(bridge::invalid_resource_text(*rid));
    }
    handle->target()->read(std::move(reply));
}

void http_service::cancel(bridge::call call, bridge::reply reply, http_resources::kind role) {
    // The command name only shapes the error text for a bad argument.
    const char* command = role == http_resources::kind::request ? "cancel" : "cancel-body";
    const auto rid = bridge::resource_id_argument(call.args(), command);
    if (!rid) {
        return reply.fail(rid.error_text());
    }
    // take removes the id from the table, so a second cancel of the same id fails as an invalid
    // resource.
    const auto handle = m_resources->take(*rid, role);
    if (!handle) {
        return reply.fail(bridge::invalid_resource_text(*rid));
    }
    // The handle is marked released before the explicit abandon, so dropping this handle does not
    // abandon the transfer again.
    handle->release();
    handle->target()->abandon();
    reply.ok();
}

} // namespace vey::services
