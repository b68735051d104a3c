#pragma once

// Answers a request on the program's scheme with bytes, their content type and extra headers.
// Main thread only.

#include "bridge/call.hpp"

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace vey::shell {

using header_pairs = std::vector<std::pair<const char*, std::string>>;

void finish_scheme_request(WebKitURISchemeRequest* request, bridge::bytes data,
                           const std::string& type, const header_pairs& headers);

} // namespace vey::shell
