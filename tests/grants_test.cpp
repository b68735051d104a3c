/*
 * Checks the grant table built for one allowed site, and the checker that reads it: which
 * operation, window and call context admit a call, which command scope each admitted HTTP call
 * carries, which URLs and keyring keys those scopes let through, and how window-label patterns
 * match. Every test reads the same checker, built on first use. A call counts as admitted when
 * check returns a non-empty list of grants. scopes_for then combines those grants' scopes for the
 * named operation, and the admits_url and admits_key tests query that result.
 */
#include "config/grants.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vey {
namespace {

// A function-local static is built once, on the first call, and every test shares that one const
// instance, so a test can only read it.
const grant_checker& checker() {
    static const grant_checker instance(granted_capabilities("https://vantlex.com"));
    return instance;
}

TEST(GrantTable, GrantsEachOperationOnceToTheMainWindowOnly) {
    // Every grant must have a distinct operation, the window list exactly {"main"}, no web-view
    // limit and the local context; the operation name is streamed so a failure names the offending
    // grant.
    const auto& grants = checker().table().grants;
    std::set<std::string> names;
    for (const auto& grant : grants) {
        names.insert(grant.operation);
        EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << grant.operation;
        EXPECT_TRUE(grant.webviews.empty()) << grant.operation;
        EXPECT_EQ(grant.context, call_context::local) << grant.operation;
    }
    // The set drops repeated names, so equal sizes mean no operation appears twice in the table.
    EXPECT_EQ(names.size(), grants.size());
    // The exact count pins the table: adding or removing a grant fails here until this number
    // changes with it.
    EXPECT_EQ(grants.size(), 118u);
}

struct check_case {
    // One admission row: the operation asked for, the window label it comes from, its call
    // context, and whether check should return any grant.
    const char* operation;
    const char* window;
    call_context context;
    bool admitted;
};

class GrantCheck : public testing::TestWithParam<check_case> {};

TEST_P(GrantCheck, AdmitsExactlyTheGrantedCalls) {
    const auto& c = GetParam();
    // The web-view argument is an empty string in every row, so only operation, window and context
    // decide admission.
    EXPECT_EQ(!checker().check(c.operation, c.window, "", c.context).empty(), c.admitted);
}

// The first rows admit listed operations from main in the local context. Every later row must
// fail: credentials.list and the other operations absent from the table, a bare service name with
// no operation, an empty name, another window, a longer label (mainx, so labels match whole, not
// by prefix), an empty label, and the remote context, including for operations admitted locally.
INSTANTIATE_TEST_SUITE_P(
    Calls, GrantCheck,
    testing::Values(check_case{"sql.execute", "main", call_context::local, true},
                    check_case{"fs.write", "main", call_context::local, true},
                    check_case{"fs.read-text", "main", call_context::local, true},
                    check_case{"dialog.save", "main", call_context::local, true},
                    check_case{"process.restart", "main", call_context::local, true},
                    check_case{"path.join", "main", call_context::local, true},
                    check_case{"window.start-dragging", "main", call_context::local, true},
                    check_case{"window.toggle-maximize", "main", call_context::local, true},
                    check_case{"http.cancel-body", "main", call_context::local, true},
                    check_case{"credentials.get", "main", call_context::local, true},
                    check_case{"credentials.set", "main", call_context::local, true},
                    check_case{"credentials.remove", "main", call_context::local, true},
                    check_case{"credentials.list", "main", call_context::local, false},
                    check_case{"credentials.get", "settings", call_context::local, false},
                    check_case{"credentials.set", "main", call_context::remote, false},
                    check_case{"process.exit", "main", call_context::local, false},
                    check_case{"fs.remove", "main", call_context::local, false},
                    check_case{"fs", "main", call_context::local, false},
                    check_case{"", "main", call_context::local, false},
                    check_case{"sql.execute", "settings", call_context::local, false},
                    check_case{"sql.execute", "mainx", call_context::local, false},
                    check_case{"sql.execute", "", call_context::local, false},
                    check_case{"sql.execute", "main", call_context::remote, false},
                    check_case{"dialog.open", "main", call_context::remote, false}));

// Each HTTP operation gets exactly one grant, and its scope numbers run 1 to 5 in the order
// listed; scopes_for must then give each operation one command scope entry.
TEST(GrantCheck, HandsTheHttpOperationsTheirOwnCommandScope) {
    const char* operations[] = {"http.start", "http.cancel", "http.send", "http.read-body",
                                "http.cancel-body"};
    // Pre-incremented in the check, so http.start expects scope 1, http.cancel 2, and so on up to
    // http.cancel-body at 5.
    int expected = 0;
    for (const char* operation : operations) {
        const auto grants = checker().check(operation, "main", "", call_context::local);
        ASSERT_EQ(grants.size(), 1u) << operation;
        EXPECT_EQ(grants[0]->scope, ++expected) << operation;
        EXPECT_EQ(checker().scopes_for(operation, grants).command.size(), 1u) << operation;
    }
}

struct url_case {
    // The operation whose grants are asked, the URL tested against their combined scope, and the
    // expected answer.
    const char* operation;
    const char* url;
    bool admitted;
};

class UrlScope : public testing::TestWithParam<url_case> {};

TEST_P(UrlScope, AdmitsTheAllowListedUrls) {
    const auto& c = GetParam();
    // ASSERT stops the case when the operation itself is not admitted, so the URL check never runs
    // on an empty grant list.
    const auto grants = checker().check(c.operation, "main", "", call_context::local);
    ASSERT_FALSE(grants.empty());
    EXPECT_EQ(checker().scopes_for(c.operation, grants).admits_url(c.url), c.admitted) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Http, UrlScope,
    testing::Values(url_case{"http.start", "http://localhost/api", true},
                    url_case{"http.start", "http://localhost:8080/api/v1/codes", true},
                    url_case{"http.start", "http://127.0.0.1:1/", true},
                    url_case{"http.start", "http://127.0.0.1", true},
                    url_case{"http.start", "https://localhost:8080/api", false},
                    url_case{"http.start", "https://127.0.0.1/", false},
                    url_case{"http.start", "https://vantlex.com/api/v1/auth/login", true},
                    url_case{"http.start", "https://vantlex.com", true},
                    url_case{"http.start", "https://VANTLEX.com:443/x", true},
                    url_case{"http.start", "https://vantlex.com:8443/x", false},
                    url_case{"http.start", "http://vantlex.com/api", false},
                    url_case{"http.start", "https://api.vantlex.com/", false},
                    url_case{"http.start", "https://vantlex.com.evil.org/", false},
                    url_case{"http.start", "https://evil.org/?https://vantlex.com/", false},
                    url_case{"http.start", "https://vantlex.com@evil.org/", false},
                    url_case{"http.start", "https://evil.org\\@vantlex.com/", false},
                    url_case{"http.start", "https://vantlex.com\\@evil.org/", true},
                    url_case{"http.start", "http://localhost.evil.org/", false},
                    url_case{"http.start", "http://localhost :80/", false},
                    url_case{"http.send", "http://localhost:3000/", true},
                    url_case{"http.read-body", "ftp://localhost/", false}));

// The opener admits mailto, tel, http and https links, with an upper-case https scheme and host
// still admitted. It refuses a local http address, file, javascript and sms links, text with no
// scheme, and the empty string.
INSTANTIATE_TEST_SUITE_P(Opener, UrlScope,
                         testing::Values(url_case{"opener.open",
                                                  "mailto:ana@example.com?subject=Hola", true},
                                         url_case{"opener.open", "tel:+34600111222", true},
                                         url_case{"opener.open", "https://example.com/a?b#c", true},
                                         url_case{"opener.open", "http://example.com", true},
                                         url_case{"opener.open", "HTTPS://Example.com/", true},
                                         url_case{"opener.open", "http://localhost:8080/", false},
                                         url_case{"opener.open", "file:///etc/passwd", false},
                                         url_case{"opener.open", "javascript:alert(1)", false},
                                         url_case{"opener.open", "sms:+34600111222", false},
                                         url_case{"opener.open", "not a url", false},
                                         url_case{"opener.open", "", false}));

struct key_case {
    const char* operation;
    // A std::string rather than a C string, so a key can carry an embedded NUL byte.
    std::string key;
    bool admitted;
};

class KeyScope : public testing::TestWithParam<key_case> {};

TEST_P(KeyScope, AdmitsOnlyTheProgramsOwnKeyringEntries) {
    const auto& c = GetParam();
    const auto grants = checker().check(c.operation, "main", "", call_context::local);
    ASSERT_FALSE(grants.empty());
    // admits_key compares against the combined scope of the operation's grants, so the same key
    // can pass for one operation and fail for another.
    EXPECT_EQ(checker().scopes_for(c.operation, grants).admits_key(c.key), c.admitted) << c.key;
}

// Only the exact key passes, and it passes for get, set and remove alike. A longer or shorter key,
// a changed case, a leading space, a trailing NUL (the length 18 keeps that byte, which a plain
// literal would lose at the terminator), a lone wildcard and the empty key all fail. The opener
// and HTTP operations, whose scopes list URLs, admit no key at all.
INSTANTIATE_TEST_SUITE_P(
    Credentials, KeyScope,
    testing::Values(key_case{"credentials.get", "vey.vantlex.token", true},
                    key_case{"credentials.set", "vey.vantlex.token", true},
                    key_case{"credentials.remove", "vey.vantlex.token", true},
                    key_case{"credentials.set", "vey.vantlex.token_id", false},
                    key_case{"credentials.set", "vey.vantlex.email", false},
                    key_case{"credentials.set", "vey.vantlex.toke", false},
                    key_case{"credentials.set", "Vey.vantlex.token", false},
                    key_case{"credentials.set", " vey.vantlex.token", false},
                    key_case{"credentials.set", std::string("vey.vantlex.token\0", 18), false},
                    key_case{"credentials.set", "*", false}, key_case{"credentials.set", "", false},
                    key_case{"opener.open", "vey.vantlex.token", false},
                    key_case{"http.start", "vey.vantlex.token", false}));

// A key scope admits no URL, and the URL scopes' entries name no key.
TEST(KeyScope, IsNoUrlScope) {
    // Only the key-scope direction is checked: the site's own root URL, which the HTTP scopes
    // admit, must still be refused by the credentials scope.
    const auto grants = checker().check("credentials.set", "main", "", call_context::local);
    EXPECT_FALSE(
        checker().scopes_for("credentials.set", grants).admits_url("https://vantlex.com/"));
}

struct glob_case {
    // Glob pattern, window label, and whether label_matches should report a match.
    const char* pattern;
    const char* label;
    bool matches;
};

class LabelGlob : public testing::TestWithParam<glob_case> {};

TEST_P(LabelGlob, MatchesWindowLabels) {
    EXPECT_EQ(label_matches(GetParam().pattern, GetParam().label), GetParam().matches);
}

// Matching is case-sensitive and covers the whole label. * takes any run of characters, including
// none, so it matches an empty label. ? takes exactly one character, so ma?n matches main but not
// the three-letter man.
INSTANTIATE_TEST_SUITE_P(Patterns, LabelGlob,
                         testing::Values(glob_case{"main", "main", true},
                                         glob_case{"main", "Main", false},
                                         glob_case{"main", "main2", false},
                                         glob_case{"m*", "main", true}, glob_case{"*", "", true},
                                         glob_case{"ma?n", "main", true},
                                         glob_case{"ma?n", "man", false}));

} // namespace
} // namespace vey
