#include "net/curl_handle.hpp"

namespace vey::net {

void ensure_curl_initialised() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

} // namespace vey::net
