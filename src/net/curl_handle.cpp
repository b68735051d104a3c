/*
 * Runs libcurl's global set-up once per process and builds owned libcurl string lists.
 */
#include "net/curl_handle.hpp"

namespace vey::net {

void ensure_curl_initialised() {
    // A function-local static runs the set-up exactly once, even with concurrent first callers.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

slist_handle slist_of(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        if (auto* longer = curl_slist_append(list, line.c_str())) {
            list = longer;
        }
    }
    return slist_handle(list);
}

} // namespace vey::net
