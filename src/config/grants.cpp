/*
 * Builds the program's fixed grant table and answers, for each call, which grants admit it and
 * which URL or key scopes apply. granted_capabilities turns the static service lists into one
 * grant each for window "main" in local context. It gives each HTTP operation a numbered command
 * scope and adds service-wide scopes for opener and credentials. grant_checker indexes the table
 * by full operation name: check filters the indexed grants by label globs and context, and
 * scopes_for turns the kept grants into a call_scopes, where a deny entry in any scope outweighs
 * every allow entry.
 */
#include "config/grants.hpp"

#include <functional>
#include <initializer_list>

namespace vey {

namespace {

// One row per service: each operation becomes a grant named service, a dot and the operation, so
// "fs" and "write" give "fs.write".
struct operation_group {
    const char* service;
    std::initializer_list<const char*> operations;
};

// Every granted operation of the program, by service. The groups from "app" on are the standard
// set of a window's built-in operations; the interface itself calls path.join only, and the
// drag region window.start-dragging and window.toggle-maximize.
const operation_group granted_groups[] = {
    {"credentials", {"get", "set", "remove"}},
    {"dialog", {"open", "save"}},
    {"fs", {"open", "write-handle", "write", "read-text"}},
    {"opener", {"open", "reveal"}},
    {"process", {"restart"}},
    {"sql", {"load", "select", "execute", "close"}},
    {"updater", {"check", "download", "install", "download-and-install"}},
    {"app",
     {"version", "name", "identifier", "shell-version", "install-kind", "supports-multiple-windows",
      "add-listener", "remove-listener"}},
    {"event", {"listen", "unlisten", "emit", "emit-to"}},
    {"image", {"new", "from-bytes", "from-path", "rgba", "size"}},
    {"menu",
     {"new",           "default",         "get",      "items",           "append",
      "prepend",       "insert",          "remove",   "remove-at",       "text",
      "set-text",      "set-accelerator", "set-icon", "set-enabled",     "set-checked",
      "is-enabled",    "is-checked",      "popup",    "set-as-app-menu", "set-as-window-menu",
      "set-help-menu", "set-windows-menu"}},
    {"path",
     {"resolve-directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is-absolute"}},
    {"resources", {"close"}},
    {"tray",
     {"new", "get-by-id", "remove-by-id", "set-icon", "set-icon-template", "set-icon-bytes",
      "set-menu", "set-title", "set-tooltip", "set-visible", "set-temp-dir",
      "set-menu-on-left-click"}},
    {"webview", {"list", "position", "size", "toggle-devtools"}},
    {"window",
     {"start-dragging",
      "list",
      "inner-position",
      "outer-position",
      "inner-size",
      "outer-size",
      "scale-factor",
      "theme",
      "title",
      "available-monitors",
      "current-monitor",
      "primary-monitor",
      "monitor-from-point",
      "cursor-position",
      "is-always-on-top",
      "is-closable",
      "is-decorated",
      "is-enabled",
      "is-focused",
      "is-fullscreen",
      "is-maximizable",
      "is-maximized",
      "is-minimizable",
      "is-minimized",
      "is-resizable",
      "is-visible",
      "activity-name",
      "scene-identifier",
      "toggle-maximize"}},
};

// The HTTP operations, each with a command scope of its own (numbered from 1).
const char* const http_operations[] = {"start", "cancel", "send", "read-body", "cancel-body"};

// Every grant matches window labels by the single pattern "main", lists no web-view patterns and
// admits only local calls; only the HTTP grants pass a scope number.
capability_grant main_window_grant(std::string operation, std::optional<int> scope = {}) {
    return {std::move(operation), {"main"}, {}, call_context::local, scope};
}

// Wraps each pattern as {"url": pattern}, the only shape entry_matches accepts.
url_allow_list entries(std::initializer_list<std::string> patterns) {
    url_allow_list list;
    for (const auto& pattern : patterns) {
        list.push_back({{"url", pattern}});
    }
    return list;
}

// Wraps each name as {"key": name}, the shape entry_names_key compares against.
url_allow_list key_entries(std::initializer_list<std::string> keys) {
    url_allow_list list;
    for (const auto& key : keys) {
        list.push_back({{"key", key}});
    }
    return list;
}

// Exact, case-sensitive comparison; an entry without a string "key" member, such as a url entry,
// never names any key.
bool entry_names_key(const nlohmann::json& entry, std::string_view key) {
    const auto member = entry.find("key");
    return member != entry.end() && member->is_string() &&
           member->get_ref<const std::string&>() == key;
}

// The pattern is parsed again on every check; an entry whose url member is missing, is not a
// string or does not parse matches no URL.
bool entry_matches(const nlohmann::json& entry, std::string_view url) {
    const auto member = entry.find("url");
    if (member == entry.end() || !member->is_string()) {
        return false;
    }
    const auto pattern = url_pattern::parse(member->get<std::string>());
    return pattern && pattern->matches(url);
}

} // namespace

// Grants are appended in the order of granted_groups and then http_operations. Service scopes are
// keyed by the text that scopes_for cuts before the first dot, so "opener" and "credentials" are
// found for calls such as "opener.open".
grant_table granted_capabilities(std::string_view cloud_origin) {
    grant_table table;
    for (const auto& group : granted_groups) {
        for (const char* operation : group.operations) {
            table.grants.push_back(main_window_grant(std::string(group.service) + "." + operation));
        }
    }
    int scope = 0;
    for (const char* operation : http_operations) {
        table.grants.push_back(main_window_grant(std::string("http.") + operation, ++scope));
        table.command_scopes[scope].allow = entries(
            {std::string(cloud_origin) + "/*", "http://localhost:*/*", "http://127.0.0.1:*/*"});
    }
    table.service_scopes["opener"].allow = entries({"mailto:*", "tel:*", "http://*", "https://*"});
    table.service_scopes["credentials"].allow = key_entries({"vey.vantlex.token"});
    return table;
}

bool call_scopes::admits_url(std::string_view url) const {
    return admits([url](const nlohmann::json& entry) { return entry_matches(entry, url); });
}

bool call_scopes::admits_key(std::string_view key) const {
    return admits([key](const nlohmann::json& entry) { return entry_names_key(entry, key); });
}

// Command scopes are checked first, then the service scope. A deny match in any scope returns
// false at once, even after an earlier scope's allow matched; with no scopes or no allow match the
// answer is false.
bool call_scopes::admits(const std::function<bool(const nlohmann::json&)>& matches) const {
    std::vector<const command_scope*> all = command;
    if (service) {
        all.push_back(service);
    }
    bool allowed = false;
    for (const auto* scope : all) {
        for (const auto& entry : scope->deny) {
            if (matches(entry)) {
                return false;
            }
        }
        for (const auto& entry : scope->allow) {
            allowed = allowed || matches(entry);
        }
    }
    return allowed;
}

// Recursive: "*" tries every suffix of the label, the empty one included, so "ma*" against "main"
// consumes "m" and "a", then lets the empty rest of the pattern meet the empty suffix. An empty
// pattern matches only an empty label, and "?" needs one character to consume.
bool label_matches(std::string_view pattern, std::string_view label) {
    if (pattern.empty()) {
        return label.empty();
    }
    if (pattern[0] == '*') {
        for (std::size_t skip = 0; skip <= label.size(); ++skip) {
            if (label_matches(pattern.substr(1), label.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    return !label.empty() && (pattern[0] == '?' || pattern[0] == label[0]) &&
           label_matches(pattern.substr(1), label.substr(1));
}

// The index keys are views of each grant's operation string and the values point at the grants
// themselves, so m_table.grants must not be added to or reordered after this loop.
grant_checker::grant_checker(grant_table table) : m_table(std::move(table)) {
    for (const auto& grant : m_table.grants) {
        m_by_operation[grant.operation].push_back(&grant);
    }
}

// A grant is kept when any window pattern matches the window label or any web-view pattern matches
// the web-view label, and its context equals the call's. With this table, "http.send" from window
// "main" in local context keeps one grant; the same call in remote context, or an unknown name,
// keeps none.
std::vector<const capability_grant*> grant_checker::check(std::string_view operation,
                                                          std::string_view window,
                                                          std::string_view webview,
                                                          call_context context) const {
    std::vector<const capability_grant*> kept;
    const auto found = m_by_operation.find(operation);
    if (found == m_by_operation.end()) {
        return kept;
    }
    for (const auto* grant : found->second) {
        bool label_ok = false;
        for (const auto& pattern : grant->windows) {
            label_ok = label_ok || label_matches(pattern, window);
        }
        for (const auto& pattern : grant->webviews) {
            label_ok = label_ok || label_matches(pattern, webview);
        }
        if (label_ok && grant->context == context) {
            kept.push_back(grant);
        }
    }
    return kept;
}

// Grants without a scope number, or with one absent from the table, add nothing. The service is
// the text before the first dot, or the whole name when there is none: "opener.open" finds the
// opener scope, while "http.send" finds no service scope and leaves service null.
call_scopes grant_checker::scopes_for(std::string_view operation,
                                      const std::vector<const capability_grant*>& grants) const {
    call_scopes scopes;
    for (const auto* grant : grants) {
        if (grant->scope) {
            if (const auto found = m_table.command_scopes.find(*grant->scope);
                found != m_table.command_scopes.end()) {
                scopes.command.push_back(&found->second);
            }
        }
    }
    const auto service = operation.substr(0, operation.find('.'));
    if (const auto found = m_table.service_scopes.find(service);
        found != m_table.service_scopes.end()) {
        scopes.service = &found->second;
    }
    return scopes;
}

} // namespace vey
