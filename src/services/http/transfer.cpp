#include "services/http/transfer.hpp"

#include "services/http/transfer_engine.hpp"
#include "services/http/url_check.hpp"

#include <algorithm>
#include <cctype>
#include <climits>

namespace vey::services {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string_view trimmed(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void drop_headers(header_list& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [names](const auto& header) {
        return std::any_of(names.begin(), names.end(), [&header](std::string_view name) {
            return same_name(header.first, name);
        });
    });
}

bool same_origin(const std::string& a, const std::string& b) {
    const auto first = curl_origin(a);
    const auto second = curl_origin(b);
    return first && second && *first == *second;
}

std::string resource_invalid_text(std::uint32_t rid) {
    return "resource id " + std::to_string(rid) + " is invalid";
}

} // namespace

std::string request_failed_text(std::string_view url, std::string_view why) {
    return "request to " + std::string(url) + " failed: " + std::string(why);
}

std::string body_failed_text(std::string_view url, std::string_view why) {
    return "reading the response body of " + std::string(url) + " failed: " + std::string(why);
}

std::string too_many_redirects_text(std::string_view url) {
    return "too many redirects (more than " + std::to_string(max_redirects) +
           ") for url: " + std::string(url);
}

bool is_bodyless_status(long status) {
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// --- resource ids -------------------------------------------------------------------------------

std::uint32_t http_resources::add(std::shared_ptr<transfer_handle> handle, kind role) {
    auto* raw = handle.get();
    std::lock_guard guard(m_lock);
    const auto rid = m_table.add(std::move(handle));
    raw->set_rid(rid);
    m_roles.emplace(rid, role);
    return rid;
}

bool http_resources::owns(std::uint32_t rid, kind role) {
    std::lock_guard guard(m_lock);
    const auto found = m_roles.find(rid);
    return found != m_roles.end() && found->second == role;
}

std::shared_ptr<transfer_handle> http_resources::find(std::uint32_t rid, kind role) {
    return owns(rid, role) ? m_table.get<transfer_handle>(rid) : nullptr;
}

std::shared_ptr<transfer_handle> http_resources::take(std::uint32_t rid, kind role) {
    return owns(rid, role) ? m_table.take<transfer_handle>(rid) : nullptr;
}

void http_resources::forget(std::uint32_t rid) {
    std::lock_guard guard(m_lock);
    m_roles.erase(rid);
}

transfer_handle::~transfer_handle() {
    if (m_rid != 0) {
        m_owner->forget(m_rid);
    }
    if (!m_released) {
        m_target->abandon();
    }
}

// --- page side ----------------------------------------------------------------------------------

transfer::transfer(request_spec spec, std::shared_ptr<http_resources> resources,
                   std::weak_ptr<transfer_engine> engine)
    : m_spec(std::move(spec)), m_resources(std::move(resources)), m_engine(std::move(engine)) {}

transfer::~transfer() = default;

bool transfer::claim_send(bridge::reply& reply, std::uint32_t request_rid) {
    {
        std::lock_guard guard(m_lock);
        if (m_sent || m_abandoned) {
            return false;
        }
        m_sent = true;
        m_head_reply = std::move(reply);
        m_request_rid = request_rid;
    }
    if (const auto engine = m_engine.lock()) {
        engine->submit(shared_from_this());
    } else {
        shut_down(request_canceled_text);
    }
    return true;
}

void transfer::read(bridge::reply reply) {
    std::unique_lock lock(m_lock);
    m_readers.push_back(std::move(reply));
    serve_readers(lock);
}

void transfer::abandon() {
    std::optional<bridge::reply> head;
    std::deque<bridge::reply> readers;
    {
        std::lock_guard guard(m_lock);
        if (m_abandoned) {
            return;
        }
        m_abandoned = true;
        m_read_done = true;
        head.swap(m_head_reply);
        readers.swap(m_readers);
    }
    if (head) {
        head->fail(request_canceled_text);
    }
    for (auto& reader : readers) {
        reader.fail(request_canceled_text);
    }
    if (const auto engine = m_engine.lock()) {
        engine->cancel(shared_from_this());
    }
}

std::optional<bridge::answer> transfer::next_chunk_locked(bool& final) {
    final = false;
    if (m_read_done) {
        return bridge::answer::failure(resource_invalid_text(m_body_rid));
    }
    if (m_buffer.empty() && !m_body_done) {
        return std::nullopt;
    }
    if (m_buffer.empty() && m_failure) {
        final = m_read_done = true;
        return bridge::answer::failure(*m_failure);
    }
    bridge::bytes chunk;
    chunk.swap(m_buffer);
    final = m_body_done && !m_failure;
    m_read_done = final;
    chunk.push_back(final ? 1 : 0);
    return bridge::answer::of_bytes(std::move(chunk));
}

void transfer::serve_readers(std::unique_lock<std::mutex>& lock) {
    while (!m_readers.empty()) {
        bool final = false;
        auto answer = next_chunk_locked(final);
        if (!answer) {
            return;
        }
        auto reader = std::move(m_readers.front());
        m_readers.pop_front();
        const bool resume = m_paused && !final;
        m_paused = m_paused && !resume;
        const auto rid = m_body_rid;
        lock.unlock();
        if (final) {
            consume(rid, http_resources::kind::body);
        }
        reader.send(std::move(*answer));
        if (const auto engine = resume ? m_engine.lock() : nullptr) {
            engine->resume(shared_from_this());
        }
        lock.lock();
    }
}

void transfer::consume(std::uint32_t rid, http_resources::kind role) {
    if (const auto handle = m_resources->take(rid, role)) {
        handle->release();
    }
}

// --- network side -------------------------------------------------------------------------------

bool transfer::abandoned() {
    std::lock_guard guard(m_lock);
    return m_abandoned;
}

CURL* transfer::begin(const transfer_settings& settings) {
    if (abandoned()) {
        return nullptr;
    }
    set_up_easy(settings);
    if (!m_easy) {
        fail_send(request_failed_text(m_spec.url, "cannot create a transfer"));
        return nullptr;
    }
    set_method();
    set_headers(settings);
    curl_easy_setopt(m_easy.get(), CURLOPT_URL, m_spec.url.c_str());
    return m_easy.get();
}

void transfer::set_up_easy(const transfer_settings& settings) {
    m_easy.reset(curl_easy_init());
    auto* easy = m_easy.get();
    if (!easy) {
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Redirects are followed here, one hop at a time, so that every target is checked first.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SHARE, settings.cookies);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file.c_str());
    }
    // Requests have no time-out of their own. libcurl cannot switch its connect time-out off
    // (zero means its default of 300 s), so it is set beyond any wait that matters: the
    // system's own TCP time-outs end a connection attempt first.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
}

void transfer::set_method() {
    static const char empty_body[] = "";
    auto* easy = m_easy.get();
    const auto& method = m_spec.method;
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (m_spec.body || method == "POST") {
        const bool has_bytes = m_spec.body && !m_spec.body->empty();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(has_bytes ? m_spec.body->size() : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         has_bytes ? reinterpret_cast<const char*>(m_spec.body->data())
                                   : empty_body);
    }
    if (method != "POST" && (method != "GET" || m_spec.body)) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

void transfer::set_headers(const transfer_settings& settings) {
    curl_slist* list = nullptr;
    const auto append = [&list](const std::string& line) {
        if (auto* longer = curl_slist_append(list, line.c_str())) {
            list = longer;
        }
    };
    bool agent = false;
    bool type = false;
    for (const auto& [name, value] : m_spec.headers) {
        agent = agent || same_name(name, "User-Agent");
        type = type || same_name(name, "Content-Type");
        // "Name;" is libcurl's way of sending a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    append("Origin: " + settings.origin);
    if (!agent) {
        append("User-Agent: " + settings.user_agent);
    }
    // Without these, libcurl would add a form content type to bodies and an Expect header to
    // large ones.
    if (!type) {
        append("Content-Type:");
    }
    append("Expect:");
    m_header_list.reset(list);
    curl_easy_setopt(m_easy.get(), CURLOPT_HTTPHEADER, list);
}

std::size_t transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<transfer*>(self)->header_line({data, size * count});
}

std::size_t transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<transfer*>(self)->body_bytes(data, size * count);
}

std::size_t transfer::header_line(std::string_view line) {
    const auto whole = line.size();
    if (m_mode != mode::head) {
        return whole; // trailers, or what follows a head already handled
    }
    if (line.rfind("HTTP/", 0) == 0) {
        const auto status = trimmed(line.substr(std::min(line.find(' '), line.size())));
        const auto space = std::min(status.find(' '), status.size());
        m_status = std::strtol(std::string(status.substr(0, space)).c_str(), nullptr, 10);
        m_status_text = trimmed(status.substr(space));
        m_response_headers.clear();
        return whole;
    }
    const auto text = trimmed(line);
    if (text.empty()) {
        return end_of_head() ? whole : 0;
    }
    if ((line[0] == ' ' || line[0] == '\t') && !m_response_headers.empty()) {
        m_response_headers.back().second += " " + std::string(text);
        return whole;
    }
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        m_response_headers.emplace_back(trimmed(text.substr(0, colon)),
                                        trimmed(text.substr(colon + 1)));
    }
    return whole;
}

// At the blank line after a response's headers. False stops the transfer: the page already
// has all there is.
bool transfer::end_of_head() {
    if (m_status >= 100 && m_status < 200 && m_status != 101) {
        m_response_headers.clear(); // informational: the real response follows
        return true;
    }
    // libcurl resolves the Location only once the response is over; until then it is enough
    // to know that there is one.
    if (is_redirect_status(m_status)) {
        for (const auto& [name, value] : m_response_headers) {
            if (same_name(name, "Location") && !value.empty()) {
                m_location = value;
            }
        }
        if (m_location) {
            m_mode = mode::discard;
            return true;
        }
    }
    const bool bodyless = is_bodyless_status(m_status);
    m_mode = bodyless ? mode::discard : mode::body;
    deliver_head(bodyless);
    return !bodyless;
}

void transfer::deliver_head(bool bodyless) {
    std::optional<bridge::reply> reply;
    std::uint32_t request_rid = 0;
    {
        std::lock_guard guard(m_lock);
        m_head_done = true;
        m_body_done = m_body_done || bodyless;
        if (m_abandoned || !m_head_reply) {
            return;
        }
        reply.swap(m_head_reply);
        request_rid = m_request_rid;
    }
    const auto rid =
        m_resources->add(std::make_shared<transfer_handle>(shared_from_this(), m_resources),
                         http_resources::kind::body);
    {
        std::lock_guard guard(m_lock);
        m_body_rid = rid;
    }
    consume(request_rid, http_resources::kind::request);
    auto headers = nlohmann::json::array();
    for (const auto& [name, value] : m_response_headers) {
        headers.push_back({name, value});
    }
    reply->ok({{"status", m_status},
               {"statusText", m_status_text},
               {"url", m_spec.url},
               {"headers", std::move(headers)},
               {"rid", rid}});
}

std::size_t transfer::body_bytes(const char* data, std::size_t size) {
    if (m_mode != mode::body) {
        return size;
    }
    std::unique_lock lock(m_lock);
    if (m_abandoned) {
        return 0;
    }
    if (m_buffer.size() >= body_buffer_limit) {
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    serve_readers(lock);
    return size;
}

void transfer::fail_send(const std::string& why) {
    std::optional<bridge::reply> reply;
    std::uint32_t rid = 0;
    {
        std::lock_guard guard(m_lock);
        m_head_done = true;
        reply.swap(m_head_reply);
        rid = m_request_rid;
    }
    if (reply) {
        consume(rid, http_resources::kind::request);
        reply->fail(why);
    }
}

void transfer::end_body(std::optional<std::string> failure) {
    std::unique_lock lock(m_lock);
    if (m_body_done) {
        return;
    }
    m_body_done = true;
    m_failure = std::move(failure);
    serve_readers(lock);
}

transfer::step transfer::finish_hop(CURLcode code, const transfer_settings& settings) {
    if (m_location) {
        return redirect(settings);
    }
    const std::string why = m_error[0] != '\0' ? m_error.data() : curl_easy_strerror(code);
    bool head_done = false;
    {
        std::lock_guard guard(m_lock);
        head_done = m_head_done;
    }
    if (!head_done) {
        fail_send(request_failed_text(m_spec.url, code == CURLE_OK ? "no response" : why));
    } else {
        end_body(code == CURLE_OK ? std::nullopt
                                  : std::optional(body_failed_text(m_spec.url, why)));
    }
    return step::finished;
}

transfer::step transfer::redirect(const transfer_settings& settings) {
    const auto location = std::move(*m_location);
    m_location.reset();
    char* resolved = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_URL, &resolved);
    const std::string target = resolved ? resolved : location;
    if (m_redirects == max_redirects) {
        fail_send(too_many_redirects_text(target));
        return step::finished;
    }
    auto admitted = admitted_url(target, m_spec.scopes);
    if (!admitted) {
        fail_send(admitted.error_text());
        return step::finished;
    }
    ++m_redirects;
    // As browsers do: 303, and 301 or 302 after a POST, continue as a GET without the body.
    if ((m_status == 303 && m_spec.method != "HEAD") ||
        ((m_status == 301 || m_status == 302) && m_spec.method == "POST")) {
        m_spec.method = "GET";
        m_spec.body.reset();
        drop_headers(m_spec.headers,
                     {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"});
    }
    // Credentials meant for one origin never travel to another.
    if (!same_origin(m_spec.url, *admitted)) {
        drop_headers(m_spec.headers, {"Authorization", "Proxy-Authorization"});
    }
    m_spec.url = std::move(admitted).value();
    m_mode = mode::head;
    m_status = 0;
    m_status_text.clear();
    m_response_headers.clear();
    m_error[0] = '\0';
    if (abandoned()) {
        return step::finished;
    }
    set_method();
    set_headers(settings);
    curl_easy_setopt(m_easy.get(), CURLOPT_URL, m_spec.url.c_str());
    return step::again;
}

void transfer::resume_network() {
    if (m_easy) {
        curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
    }
}

void transfer::shut_down(const std::string& why) {
    fail_send(why);
    end_body(why);
    release_network();
}

void transfer::release_network() {
    m_easy.reset();
    m_header_list.reset();
}

} // namespace vey::services
