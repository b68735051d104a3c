/*
 * Keeps libcurl's cookies in one share handle and saves them as a Netscape cookie file. open
 * creates the folder and the file with mode 0600 and checks the whole text. It then loads each
 * line into the share through a temporary easy handle. save reads the share's list, drops expired
 * cookies, writes a ".new" file beside the jar, flushes it and renames it over the jar. Until open
 * has set the file name, save writes nothing. libcurl serialises its access to the share through
 * the lock callbacks.
 */
#include "services/http/cookie_jar.hpp"

#include "base/fd_guard.hpp"
#include "base/fd_io.hpp"
#include "base/folders.hpp"
#include "base/os_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vey::services {

namespace {

constexpr std::string_view http_only_prefix = "#HttpOnly_";
constexpr const char* jar_heading = "# Netscape HTTP Cookie File\n";

// Splits on each tab: "a\t\tb" gives "a", "", "b", and a trailing tab gives an empty last field.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

bool is_flag(std::string_view field) {
    return field == "TRUE" || field == "FALSE";
}

// Digits only: no sign, and an empty field is not a number.
bool is_number(std::string_view field) {
    return !field.empty() &&
           std::all_of(field.begin(), field.end(), [](unsigned char c) { return std::isdigit(c); });
}

// domain, include subdomains, path, secure, expiry (0: session), name, value
bool is_cookie_line(std::string_view line) {
    // The HttpOnly marker is stripped first, so a line that starts with '#' can still be a cookie.
    if (line.rfind(http_only_prefix, 0) == 0) {
        line.remove_prefix(http_only_prefix.size());
    }
    const auto fields = fields_of(line);
    // Requires exactly seven fields. The domain is non-empty, both flags are TRUE or FALSE, the
    // path starts with '/', and the expiry is digits.
    return fields.size() == 7 && !fields[0].empty() && is_flag(fields[1]) &&
           fields[2].rfind('/', 0) == 0 && is_flag(fields[3]) && is_number(fields[4]);
}

// Tab separates fields, so it is the only control character allowed; DEL counts as one.
bool has_control_characters(std::string_view line) {
    return std::any_of(line.begin(), line.end(),
                       [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// A line that cannot be parsed counts as expired and is dropped on save. Expiry 0 marks a session
// cookie, which is kept; an expiry of 1 is in the past.
bool expired(std::string_view line) {
    if (line.rfind(http_only_prefix, 0) == 0) {
        line.remove_prefix(http_only_prefix.size());
    }
    const auto fields = fields_of(line);
    if (fields.size() != 7 || !is_number(fields[4])) {
        return true;
    }
    // strtoll saturates an overlong digit string at LLONG_MAX, which reads as the far future.
    const auto expiry = std::strtoll(std::string(fields[4]).c_str(), nullptr, 10);
    return expiry != 0 && expiry < static_cast<long long>(std::time(nullptr));
}

} // namespace

// All or nothing: one bad line refuses the whole file, so no cookies from it are loaded.
std::optional<std::vector<std::string>> parse_cookie_file(std::string_view text) {
    std::vector<std::string> cookies;
    while (!text.empty()) {
        // A last line with no newline gives npos, and the min turns that into the text's end.
        const auto end = std::min(text.find('\n'), text.size());
        auto line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (has_control_characters(line)) {
            return std::nullopt;
        }
        // Blank lines and comments are skipped, except the "#HttpOnly_" lines, which are cookies.
        if (line.empty() || (line[0] == '#' && line.rfind(http_only_prefix, 0) != 0)) {
            continue;
        }
        if (!is_cookie_line(line)) {
            return std::nullopt;
        }
        cookies.emplace_back(line);
    }
    return cookies;
}

// If curl_share_init fails, m_share stays empty and open reports it.
cookie_jar::cookie_jar() {
    net::ensure_curl_initialised();
    m_share.reset(curl_share_init());
    if (m_share) {
        curl_share_setopt(m_share.get(), CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(m_share.get(), CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(m_share.get(), CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
}

// One mutex for each kind of lock data, indexed by the enum's value; only cookie data is shared.
void cookie_jar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<cookie_jar*>(self)->m_locks.at(static_cast<std::size_t>(data)).lock();
}

void cookie_jar::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<cookie_jar*>(self)->m_locks.at(static_cast<std::size_t>(data)).unlock();
}

result<void> cookie_jar::open(const std::string& folder) {
    if (!m_share) {
        return error{"cannot create the cookie jar"};
    }
    if (const auto failed = make_folders(folder)) {
        return error{"cannot create the folder " + failed.folder + ": " +
                     os_error_text(failed.code)};
    }
    const auto file = folder + "/" + cookie_file_name;
    const auto failure = [&file](const std::string& why) {
        return error{"cannot open the cookie jar " + file + ": " + why};
    };
    const fd_guard jar{::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    struct stat info {};
    if (jar.get() < 0 || ::fstat(jar.get(), &info) != 0) {
        return failure(os_error_text(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return failure("not a regular file");
    }
    ::fchmod(jar.get(), 0600);
    std::string text;
    if (const int why = read_to_end(jar.get(), text)) {
        return failure(os_error_text(why));
    }
    // Set before parsing, so a jar whose text is refused is replaced by the share's cookies at the
    // next save.
    m_file = file;
    const auto cookies = parse_cookie_file(text);
    if (!cookies || cookies->empty()) {
        return {};
    }
    const net::easy_handle loader(curl_easy_init());
    curl_easy_setopt(loader.get(), CURLOPT_SHARE, m_share.get());
    for (const auto& line : *cookies) {
        // Each Netscape-format line given to CURLOPT_COOKIELIST adds that cookie. The loader is
        // attached to the share, so the cookies land there.
        curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, line.c_str());
    }
    return {};
}

result<void> cookie_jar::save() {
    if (m_file.empty()) {
        return {};
    }
    std::string text = jar_heading;
    {
        const net::easy_handle reader(curl_easy_init());
        curl_easy_setopt(reader.get(), CURLOPT_SHARE, m_share.get());
        curl_slist* list = nullptr;
        // The reader is attached to the share, so the list holds every cookie in the share, one
        // Netscape-format line each.
        curl_easy_getinfo(reader.get(), CURLINFO_COOKIELIST, &list);
        const net::slist_handle cookies(list);
        for (const auto* item = list; item; item = item->next) {
            if (!expired(item->data)) {
                text.append(item->data).push_back('\n');
            }
        }
    }
    // The ".new" file lives in the jar's own folder, so the rename replaces the jar in one step on
    // the same file system.
    const auto fresh = m_file + ".new";
    const auto failure = [this](const std::string& why) {
        return error{"cannot write the cookie jar " + m_file + ": " + why};
    };
    {
        const fd_guard out{
            ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
        if (out.get() < 0) {
            return failure(os_error_text(errno));
        }
        const int why = write_all(out.get(), text.data(), text.size());
        // The bytes are flushed before the rename, so the name never points at a file whose
        // content is not yet on disk.
        if (why != 0 || ::fsync(out.get()) != 0) {
            ::unlink(fresh.c_str());
            // A failed write reports its own code; otherwise the code comes from fsync's errno.
            return failure(os_error_text(why != 0 ? why : errno));
        }
    }
    // If the rename fails, the earlier jar stays as it was and the new file is removed.
    if (::rename(fresh.c_str(), m_file.c_str()) != 0) {
        const int code = errno;
        ::unlink(fresh.c_str());
        return failure(os_error_text(code));
    }
    return {};
}

} // namespace vey::services
