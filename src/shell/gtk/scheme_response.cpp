#include "shell/gtk/scheme_response.hpp"

#include "shell/gtk/handle.hpp"

#include <libsoup/soup.h>

namespace vey::shell {

void finish_scheme_request(WebKitURISchemeRequest* request, bridge::bytes data,
                           const std::string& type, const header_pairs& headers) {
    auto* owned = new bridge::bytes(std::move(data));
    const bytes_handle bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<bridge::bytes*>(data); }, owned));
    const object<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const object<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The page's fetch reads the content type from the headers; the one given above alone does
    // not reach it. The response takes the headers over.
    auto* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(fields, "Content-Type", type.c_str());
    for (const auto& [name, value] : headers) {
        soup_message_headers_replace(fields, name, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), fields);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace vey::shell
