#pragma once

// Owning handles for libcurl's C objects: each frees its object with the matching cleanup call,
// and nothing else frees one by hand.

#include "base/handle.hpp"

#include <curl/curl.h>

#include <string>
#include <vector>

namespace vey::net {

using easy_handle = handle<CURL, curl_easy_cleanup>;
using multi_handle = handle<CURLM, curl_multi_cleanup>;
using share_handle = handle<CURLSH, curl_share_cleanup>;
using slist_handle = handle<curl_slist, curl_slist_free_all>;
using url_handle = handle<CURLU, curl_url_cleanup>;
using curl_text = handle<char, curl_free>;

// A libcurl list of the lines, in order (nullptr for none). A line that libcurl cannot take (out
// of memory) is left out and the rest still join, so a request goes without it rather than not
// at all.
slist_handle slist_of(const std::vector<std::string>& lines);

// Once per process, before the first handle: libcurl's global set-up is not itself thread-safe
// in every build, so it is never left to the first easy handle.
void ensure_curl_initialised();

} // namespace vey::net
