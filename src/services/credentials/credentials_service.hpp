#pragma once

// The program's secrets in the user's keyring (the platform's credential_store), for the main
// window's page. Operations, each answered when the keyring answers, from the keyring's own
// thread: a keyring that is slow or silent holds back only these calls, never the host's
// workers, and the program's exit drops those still waiting (bridge/platform.hpp):
//   credentials.get {key}           the secret stored under key, or null when none is stored or
//                                    there is no keyring (shell/gtk/secret_store.hpp says when);
//                                    fails when the keyring holds it locked and would not unlock
//   credentials.set {key, secret}   stores the secret under key, replacing an earlier one;
//                                    answers null, or fails with the keyring's error text (for
//                                    instance when there is no keyring)
//   credentials.remove {key}        removes it; answers null, also when nothing was stored or
//                                    there is no keyring, and fails while it is still stored (a
//                                    locked keyring whose unlock was dismissed)
// Any other failure of the keyring (a refusal, no answer in time) fails the call with its text.
//
// The keyring is the user's own, shared by all their programs and loaded at every login, so the
// page may write only the entries its grants' scope names (config/grants.hpp), and only secrets
// the size of a token. Checked on the main thread before the keyring is called:
//   - the key is a text of 1 to 128 characters, else the argument texts of bridge/arguments.hpp
//     with `credential_key_length_text`;
//   - a key or secret holding U+0000 fails with `credential_nul_text` (the keyring would store it
//     cut at that character), and one holding a lone UTF-16 surrogate (the page's string was
//     broken; the call reads it as U+FFFD) with `credential_surrogate_text`;
//   - a key the scope does not name fails with `credential_key_not_allowed_text` and the key;
//   - a secret of more than `longest_credential_secret` bytes (UTF-8) fails with
//     `credential_secret_size_text`.
// A secret travels only in the answer of get and the arguments of set: it never appears in an
// error text, a log line or a file of the program.

#include "bridge/service.hpp"

#include <cstddef>
#include <string_view>

namespace vey::services {

inline constexpr std::size_t longest_credential_key = 128;
inline constexpr std::string_view credential_key_length_text =
    "expected a key of 1 to 128 characters";
// A bearer token is a few hundred bytes; 64 KiB leaves room for any token format.
inline constexpr std::size_t longest_credential_secret = 64 * 1024;
inline constexpr std::string_view credential_secret_size_text =
    "expected a secret of at most 65536 bytes";
inline constexpr std::string_view credential_nul_text =
    "expected a text without the character U+0000";
inline constexpr std::string_view credential_surrogate_text =
    "expected a text without a lone surrogate (U+D800 to U+DFFF)";
inline constexpr std::string_view credential_key_not_allowed_text =
    "key not allowed on the configured scope: ";

class credentials_service : public bridge::service {
public:
    std::string_view name() const override { return "credentials"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

private:
    bridge::service_host* m_host = nullptr;
};

} // namespace vey::services
