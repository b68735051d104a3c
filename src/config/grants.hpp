#pragma once

// The compiled-in capability grants: which operations the main window's page may call, and the
// URL scopes that travel with some of them. Built once with the configuration, never changed.
//
// An operation's full name is "<service>.<operation>", for instance "fs.write"; grants are
// looked up by it, and the bridge's refusal texts quote it.

#include "config/url_pattern.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vey {

// Local: the page served from the asset table under the program's own origin. Remote: any
// other page.
enum class call_context { local, remote };

// A list of entries, each a JSON object: {"url": "<URL pattern>"} in the HTTP and opener scopes,
// {"key": "<name>"} in the credentials service's scope.
using url_allow_list = std::vector<nlohmann::json>;

struct command_scope {
    url_allow_list allow;
    url_allow_list deny;
};

struct capability_grant {
    std::string operation;             // full name
    std::vector<std::string> windows;  // window-label glob patterns
    std::vector<std::string> webviews; // web-view-label glob patterns
    call_context context = call_context::local;
    std::optional<int> scope; // command scope number
};

struct grant_table {
    std::vector<capability_grant> grants;
    std::map<int, command_scope> command_scopes;
    std::map<std::string, command_scope, std::less<>> service_scopes; // by service name
};

// The program's grants: every operation of the table in grants.cpp for the window "main", local
// context only. The cloud
// service's origin (for instance "https://vantlex.com") is the one https entry of the HTTP scopes.
// The credentials service's service-wide scope names the keyring entries the interface keeps
// ("vey.vantlex.token"), so the page cannot fill the user's keyring under names of its own.
grant_table granted_capabilities(std::string_view cloud_origin);

// The scopes a service receives with an admitted call.
struct call_scopes {
    std::vector<const command_scope*> command;
    const command_scope* service = nullptr;

    // True when the URL matches an allowed entry of these scopes and no denied entry.
    bool admits_url(std::string_view url) const;
    // True when an allowed entry names exactly this key and no denied entry does.
    bool admits_key(std::string_view key) const;

private:
    // An allowed entry matches and no denied entry does.
    bool admits(const std::function<bool(const nlohmann::json&)>& matches) const;
};

// Owns the table and indexes it by operation. Move-only: the index points into the table, whose
// elements keep their addresses when the table is moved.
class grant_checker {
public:
    explicit grant_checker(grant_table table);
    grant_checker(grant_checker&&) = default;
    grant_checker& operator=(grant_checker&&) = default;
    grant_checker(const grant_checker&) = delete;
    grant_checker& operator=(const grant_checker&) = delete;

    const grant_table& table() const { return m_table; }

    // The grants that admit this call; empty when none does.
    std::vector<const capability_grant*> check(std::string_view operation, std::string_view window,
                                               std::string_view webview,
                                               call_context context) const;

    call_scopes scopes_for(std::string_view operation,
                           const std::vector<const capability_grant*>& grants) const;

private:
    grant_table m_table;
    std::unordered_map<std::string_view, std::vector<const capability_grant*>> m_by_operation;
};

// Matches a label against a glob pattern ("*" any text, "?" one character).
bool label_matches(std::string_view pattern, std::string_view label);

} // namespace vey
