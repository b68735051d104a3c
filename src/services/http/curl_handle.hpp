#pragma once

// Owning handles for libcurl's C objects: each frees its object with the matching cleanup call,
// and nothing else in the service frees one by hand.

#include <curl/curl.h>

#include <memory>

namespace vey::services {

template <class T, auto Free> struct curl_deleter {
    void operator()(T* object) const {
        if (object) {
            Free(object);
        }
    }
};

template <class T, auto Free> using curl_handle = std::unique_ptr<T, curl_deleter<T, Free>>;

using easy_handle = curl_handle<CURL, curl_easy_cleanup>;
using multi_handle = curl_handle<CURLM, curl_multi_cleanup>;
using share_handle = curl_handle<CURLSH, curl_share_cleanup>;
using slist_handle = curl_handle<curl_slist, curl_slist_free_all>;
using url_handle = curl_handle<CURLU, curl_url_cleanup>;
using curl_text = curl_handle<char, curl_free>;

// Once per process, before the first handle: libcurl's global set-up is not itself thread-safe
// in every build, so it is never left to the first easy handle.
void ensure_curl_initialised();

} // namespace vey::services
