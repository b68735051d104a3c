#pragma once

// One request of the engine (curl_engine.hpp) on its libcurl easy handle: the handle's set-up,
// the head read line by line, the body handed to the client, and the hops of its redirects.
// Engine thread only, apart from construction and a fail() before the engine took it.

#include "net/curl_engine.hpp"
#include "net/curl_handle.hpp"
#include "net/fetch_client.hpp"
#include "net/response_head.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vey::net {

class curl_fetch {
public:
    // The settings and the connect-to list are the engine's and outlive the fetch.
    curl_fetch(curl_engine::fetch_id id, fetch_request request,
               std::shared_ptr<fetch_client> client, const engine_settings& settings,
               curl_slist* connect_to);
    curl_fetch(const curl_fetch&) = delete;
    curl_fetch& operator=(const curl_fetch&) = delete;

    curl_engine::fetch_id id() const { return m_id; }
    CURL* easy() const { return m_easy.get(); }

    // The handle set up for the first hop; null when libcurl could not make one (the client has
    // been told).
    CURL* begin();
    enum class step { finished, again };
    // The hop ended with `code` and the handle is out of the multi handle. again: a redirect is
    // followed and the handle is set up for the next hop; finished: the client has been told.
    step finish_hop(CURLcode code);
    void resume();
    // Tells the client, unless it was told the end already, and lets go of it.
    void fail(const std::string& why);

private:
    enum class mode { head, discard, body, done };

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t header_line(std::string_view line);
    std::size_t body_bytes(const char* data, std::size_t size);
    bool end_of_head();
    void finish();
    void set_up_easy();
    void set_method();
    void set_headers();
    step redirect();

    curl_engine::fetch_id m_id;
    fetch_request m_request; // of the current hop
    std::shared_ptr<fetch_client> m_client;
    const engine_settings& m_settings;
    curl_slist* m_connect_to;
    easy_handle m_easy;
    slist_handle m_header_list;
    std::array<char, CURL_ERROR_SIZE> m_error{};
    int m_redirects = 0;
    mode m_mode = mode::head;
    bool m_head_delivered = false;
    response_head m_head;
    std::optional<std::string> m_location; // of a redirect to follow when the hop ends
};

} // namespace vey::net
