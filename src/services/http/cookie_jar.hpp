#pragma once

// The HTTP service's cookie jar: kept in memory by libcurl's cookie engine (a share handle that
// every transfer joins) and stored in the file ".cookies" of the host's local folder
// (host_settings.hpp), one cookie a line in the Netscape cookie-file format.
//
// open() runs in the start-up step on the main thread: it creates the folder with any missing
// parents (0700), opens ".cookies" (created empty, 0600, when there is none) and loads it. A file
// that does not read as a jar, wholly, starts an empty jar; the file stays and is replaced at
// the next save. save() runs in the exit step, after the network has stopped, and replaces the
// file whole (written beside it, then renamed over it) so that a crash never leaves half a jar.

#include "base/result.hpp"
#include "net/curl_handle.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vey::services {

inline constexpr const char* cookie_file_name = ".cookies";

// The cookie lines of a jar file's text; nullopt when any line is neither a cookie, a comment
// nor blank.
std::optional<std::vector<std::string>> parse_cookie_file(std::string_view text);

class cookie_jar {
public:
    cookie_jar();
    cookie_jar(const cookie_jar&) = delete;
    cookie_jar& operator=(const cookie_jar&) = delete;

    CURLSH* share() const { return m_share.get(); }

    // The error is the line the start-up report shows.
    result<void> open(const std::string& folder);
    // Does nothing before a successful open.
    result<void> save();

    const std::string& file() const { return m_file; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    net::share_handle m_share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
    std::string m_file;
};

} // namespace vey::services
