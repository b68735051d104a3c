#pragma once

// The program's secrets in the user's keyring (the platform's credential_store), for the main
// window's page. Operations, each answered from a worker since the keyring may take a moment:
//   credentials.get {key}           the secret stored under key, or null when none is stored or
//                                    no keyring answers
//   credentials.set {key, secret}   stores the secret under key, replacing an earlier one;
//                                    answers null, or fails with the keyring's error text (for
//                                    instance when no keyring answers)
//   credentials.remove {key}        removes it; answers null, also when nothing was stored
// A key is a text of 1 to 128 characters; anything else fails with the argument texts of
// bridge/arguments.hpp. A secret travels only in the answer of get and the arguments of set:
// it never appears in an error text, a log line or a file of the program.

#include "bridge/service.hpp"

#include <cstddef>
#include <string_view>

namespace vey::services {

inline constexpr std::size_t longest_credential_key = 128;
inline constexpr std::string_view credential_key_length_text =
    "expected a key of 1 to 128 characters";

class credentials_service : public bridge::service {
public:
    std::string_view name() const override { return "credentials"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

private:
    bridge::service_host* m_host = nullptr;
};

} // namespace vey::services
