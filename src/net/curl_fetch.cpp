/*
 * Runs one request on a libcurl easy handle. begin configures the handle for the first hop.
 * libcurl's header and body callbacks are routed through the object pointer into header_line and
 * body_bytes, and m_mode steers them through head, discard, body and done. When a hop ends,
 * finish_hop either reconfigures the same handle for a stored redirect target and returns again,
 * or tells the client how the request ended. finish and fail both move the client out, so it hears
 * of the end at most once.
 */
#include "net/curl_fetch.hpp"

#include "net/redirect_rules.hpp"
#include "net/request_headers.hpp"

#include <climits>

namespace vey::net {

curl_fetch::curl_fetch(curl_engine::fetch_id id, fetch_request request,
                       std::shared_ptr<fetch_client> client, const engine_settings& settings,
                       curl_slist* connect_to)
    : m_id(id), m_request(std::move(request)), m_client(std::move(client)), m_settings(settings),
      m_connect_to(connect_to) {}

// On failure the client has already been told through fail, so the caller only has to drop the
// fetch.
CURL* curl_fetch::begin() {
    set_up_easy();
    if (!m_easy) {
        fail(request_failed_text(m_request.url, "cannot create a transfer"));
        return nullptr;
    }
    set_method();
    set_headers();
    curl_easy_setopt(m_easy.get(), CURLOPT_URL, m_request.url.c_str());
    return m_easy.get();
}

void curl_fetch::set_up_easy() {
    m_easy.reset(curl_easy_init());
    auto* easy = m_easy.get();
    if (!easy) {
        return;
    }
    // Lets code that holds only the easy handle get back to this fetch.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    // Keeps libcurl from using signals for its time-outs, which a program with several threads
    // needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl writes its detailed error text here; the buffer lives as long as the fetch, and
    // finish_hop reads it.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Redirects are followed here, one hop at a time, so that every target is checked first.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Each hop sets its URL anew, so this limit also covers every redirect target.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (m_settings.cookies) {
        curl_easy_setopt(easy, CURLOPT_SHARE, m_settings.cookies);
        // An empty cookie file name switches libcurl's cookie engine on without reading any file;
        // the share handle holds the cookies.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    if (m_settings.decode_content) {
        // An empty string offers every encoding libcurl supports and has libcurl decode the body.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    } else {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
        // The body then reaches the client exactly as the server sent it.
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_settings.ca_file.c_str());
    }
    if (m_connect_to) {
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, m_connect_to);
    }
    // Without a connect time-out of its own, the request waits as long as the system lets it.
    // libcurl cannot switch its connect time-out off (zero means its default of 300 s), so it is
    // set beyond any wait that matters: the system's own TCP time-outs end an attempt first.
    const auto connect_timeout = m_settings.connect_timeout.count();
    // A count of 5 gives 5000 ms; a count of 0 or less gives INT_MAX ms.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     connect_timeout > 0 ? static_cast<long>(connect_timeout * 1000)
                                         : static_cast<long>(INT_MAX));
    if (m_settings.stall_limit.count() > 0) {
        // The transfer ends once it moves less than 1 byte per second for stall_limit seconds.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(m_settings.stall_limit.count()));
    }
}

void curl_fetch::set_method() {
    // libcurl does not copy POSTFIELDS data, so the empty body must stay alive for the whole
    // transfer; a static does.
    static const char empty_body[] = "";
    auto* easy = m_easy.get();
    const auto& method = m_request.method;
    const auto& body = m_request.body;
    // The handle is reused for redirect hops, so the previous hop's HEAD, POST or custom verb is
    // cleared first.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    // An explicit size sends the bytes whole, NUL bytes included; a POST without a body sends an
    // empty one.
    if (body || method == "POST") {
        const bool has_bytes = body && !body->empty();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(has_bytes ? body->size() : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         has_bytes ? reinterpret_cast<const char*>(body->data()) : empty_body);
    }
    // POST uses libcurl's own verb, and a GET without a body needs nothing more. A GET with a body
    // would go out as POST through POSTFIELDS, so "GET" is forced; PUT, DELETE and the like are
    // always custom.
    if (method != "POST" && (method != "GET" || body)) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// libcurl does not copy the list, so it is kept in a member for as long as the hop runs.
void curl_fetch::set_headers() {
    m_header_list =
        slist_of(header_lines(m_request.headers, {m_settings.origin, m_settings.user_agent}));
    curl_easy_setopt(m_easy.get(), CURLOPT_HTTPHEADER, m_header_list.get());
}

// Static bridges for libcurl: size times count is the byte count, and self is the fetch set as
// HEADERDATA and WRITEDATA.
std::size_t curl_fetch::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<curl_fetch*>(self)->header_line({data, size * count});
}

std::size_t curl_fetch::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<curl_fetch*>(self)->body_bytes(data, size * count);
}

// Any return other than the line's length makes libcurl abort the transfer.
std::size_t curl_fetch::header_line(std::string_view line) {
    if (m_mode != mode::head) {
        return line.size(); // trailers, or what follows a head already handled
    }
    // Interim 1xx heads also continue; their headers are dropped and the next status line starts
    // afresh.
    if (read_head_line(m_head, line) != head_line::end) {
        return line.size();
    }
    return end_of_head() ? line.size() : 0;
}

// At the blank line after the response's headers. False stops the transfer: the client already
// has all there is.
bool curl_fetch::end_of_head() {
    // The target is resolved and checked once the hop is over; until then it is enough to know
    // that there is one.
    if (auto location = redirect_location(m_head.status, m_head.headers)) {
        // The redirect's own body is swallowed by body_bytes in discard mode.
        m_location = std::move(location);
        m_mode = mode::discard;
        return true;
    }
    // For a 204, say, the client gets on_head and on_finished at once. Returning false then aborts
    // the transfer, and finish_hop sees done and reports nothing further.
    const bool bodyless = is_bodyless_status(m_head.status);
    m_mode = mode::body;
    // finish_hop uses this to choose between the request-failed and body-failed texts.
    m_head_delivered = true;
    m_client->on_head(m_head, m_request.url);
    if (bodyless) {
        finish();
    }
    return !bodyless;
}

// In discard and done modes the bytes are reported as taken and thrown away.
std::size_t curl_fetch::body_bytes(const char* data, std::size_t size) {
    if (m_mode != mode::body) {
        return size;
    }
    switch (m_client->on_body({reinterpret_cast<const std::uint8_t*>(data), size})) {
    case body_answer::take:
        return size;
    case body_answer::pause:
        // libcurl keeps these bytes and offers them again after resume.
        return CURL_WRITEFUNC_PAUSE;
    case body_answer::stop:
        break;
    }
    // A return of 0 makes libcurl end the hop with a write error, so finish_hop reports a body
    // failure to the client.
    return 0;
}

// The order matters: a fetch that is already done is not reported twice, and a pending redirect
// wins over the hop's code.
curl_fetch::step curl_fetch::finish_hop(CURLcode code) {
    if (m_mode == mode::done) {
        return step::finished;
    }
    if (m_location) {
        return redirect();
    }
    // The error buffer is preferred because it is more specific; redirect clears it so that text
    // from an earlier hop is never reused.
    const std::string why = m_error[0] != '\0' ? m_error.data() : curl_easy_strerror(code);
    if (!m_head_delivered) {
        // A hop that ends without error but never delivered a final head fails with "no response".
        fail(request_failed_text(m_request.url, code == CURLE_OK ? "no response" : why));
    } else if (code != CURLE_OK) {
        fail(body_failed_text(m_request.url, why));
    } else {
        finish();
    }
    return step::finished;
}

curl_fetch::step curl_fetch::redirect() {
    // The location is taken out first so that the next hop starts without one.
    const auto location = std::move(*m_location);
    m_location.reset();
    auto next = next_hop(std::move(m_request), m_head.status, location, m_redirects);
    if (!next) {
        fail(next.error_text());
        return step::finished;
    }
    m_request = std::move(next).value();
    // With max_redirects at 10, next_hop refuses the eleventh redirect.
    ++m_redirects;
    m_mode = mode::head;
    // The next hop's head is read from scratch, so nothing of the redirect response leaks into it.
    m_head = {};
    m_error[0] = '\0';
    set_method();
    set_headers();
    // Returning again tells the engine to run the same handle once more.
    curl_easy_setopt(m_easy.get(), CURLOPT_URL, m_request.url.c_str());
    return step::again;
}

void curl_fetch::resume() {
    // There is nothing to unpause before the body or after the end.
    if (m_easy && m_mode == mode::body) {
        curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
    }
}

void curl_fetch::finish() {
    m_mode = mode::done;
    // The moved-out local keeps the client alive during the call and leaves m_client null, so a
    // later finish or fail says nothing.
    if (const auto client = std::move(m_client)) {
        client->on_finished();
    }
}

void curl_fetch::fail(const std::string& why) {
    m_mode = mode::done;
    if (const auto client = std::move(m_client)) {
        client->on_failed(why);
    }
}

} // namespace vey::net
