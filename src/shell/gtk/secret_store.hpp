#pragma once

// The user's keyring through libsecret on the Secret Service (gnome-keyring, KWallet's bridge,
// KeePassXC): one item per key in the default collection, under a schema named after the
// program's identifier with the one attribute "key". Lookups and removals match that schema
// name, so another program's items are never read or removed, even under the same key.
//
// Threads: any; calls are serialised, and each waits for the Secret Service's answer.
//
// "No keyring" is only a machine without one: no session bus (or none that can be reached), or
// no program owning the Secret Service's name and none the bus can start for it. Then get finds
// nothing, remove has nothing to do, and set fails with `no_secret_service_text`. A keyring that
// is there but does not answer within the bus's timeout (25 s), or whose call cancel_calls ended,
// is not "no keyring": every operation fails with `keyring_unanswered_text`, so a remove that
// may not have happened is never reported done. Any other error of the keyring fails with
// `keyring_refused_text`.

#include "bridge/platform.hpp"

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vey::shell {

inline constexpr std::string_view no_secret_service_text =
    "no keyring answered (the Secret Service is not running): the secret was not stored";
// Followed by the keyring's own message, which never contains the secret.
inline constexpr std::string_view keyring_refused_text = "the keyring refused the request: ";
// Followed by the bus's message ("Timeout was reached", "Operation was cancelled").
inline constexpr std::string_view keyring_unanswered_text = "the keyring did not answer: ";

class secret_store final : public bridge::credential_store {
public:
    // `schema_name` is the program's identifier; `label` names the items in keyring managers.
    secret_store(std::string schema_name, std::string label);
    ~secret_store() override;
    secret_store(const secret_store&) = delete;
    secret_store& operator=(const secret_store&) = delete;

    result<std::optional<std::string>> get(const std::string& key) override;
    result<void> set(const std::string& key, const std::string& secret) override;
    result<void> remove(const std::string& key) override;

    // Ends every keyring call still waiting (a keyring that never answers must not hold the
    // program's exit, which waits for its workers) and every later one. Any thread.
    void cancel_calls();

private:
    struct schema;
    std::string m_schema_name;
    std::string m_label;
    std::unique_ptr<schema> m_schema;
    GCancellable* m_cancel; // owned
    std::mutex m_lock;
};

} // namespace vey::shell
