#pragma once

// The user's keyring through libsecret on the Secret Service (gnome-keyring, KWallet's bridge,
// KeePassXC): one item per key in the default collection, under a schema named after the
// program's identifier with the one attribute "key". Lookups and removals match that schema
// name, so another program's items are never read or removed, even under the same key.
//
// Threads: calls are taken from any thread and return at once. The store's own thread runs them
// one after another, each waiting for the Secret Service's answer, and runs their `done` there;
// so a keyring that is slow or silent holds only the keyring's calls, never the caller's thread
// or the host's workers.
//
// "No keyring" is only a machine without one: no session bus that can be reached (no address
// and none to be had by starting a bus, an address that is empty or cannot be read, no socket
// there, nobody listening, no right to connect, or a peer that does not speak D-Bus), or no
// program owning the Secret Service's name and none the bus can start for it. Then get finds
// nothing, remove has nothing to do, and set fails with `no_secret_service_text`. A keyring that
// is there but does not answer within the bus's timeout (25 s), or whose call shut() ended, is
// not "no keyring": every operation fails with `keyring_unanswered_text`, so a remove that may
// not have happened is never reported done. A keyring that holds the item locked and would not
// unlock it (the unlock prompt dismissed, or no prompter to ask) is not "nothing stored" either:
// get and remove fail with `keyring_locked_text` followed by what was not done, and remove is
// reported done only once no matching item is left. Any other error fails with
// `keyring_refused_text`, among them an error the keyring or the bus sends back under a name GIO
// has no code for.

#include "bridge/platform.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace vey::shell {

inline constexpr std::string_view no_secret_service_text =
    "no keyring answered (the Secret Service is not running): the secret was not stored";
// Followed by the keyring's own message, which never contains the secret.
inline constexpr std::string_view keyring_refused_text = "the keyring refused the request: ";
// Followed by the bus's message ("Timeout was reached", "Operation was cancelled").
inline constexpr std::string_view keyring_unanswered_text = "the keyring did not answer: ";
// Followed by one of the three below.
inline constexpr std::string_view keyring_locked_text =
    "the keyring is locked and was not unlocked: ";
inline constexpr std::string_view secret_not_read_text = "the secret was not read";
inline constexpr std::string_view secret_not_removed_text = "the secret was not removed";
inline constexpr std::string_view secret_not_stored_text = "the secret was not stored";

class secret_store final : public bridge::credential_store {
public:
    // `schema_name` is the program's identifier; `label` names the items in keyring managers.
    secret_store(std::string schema_name, std::string label);
    // Shuts the store.
    ~secret_store() override;
    secret_store(const secret_store&) = delete;
    secret_store& operator=(const secret_store&) = delete;

    void get(std::string key, outcome<std::optional<std::string>> done) override;
    void set(std::string key, std::string secret, outcome<void> done) override;
    void remove(std::string key, outcome<void> done) override;

    // For the program's exit, which must never wait for the keyring: calls not yet answered are
    // dropped (their `done` destroyed here, never run), the keyring call under way is cancelled,
    // and later calls are dropped at once. The store's thread is joined when it is idle and
    // otherwise left to end on its own whenever libsecret returns (a cancelled unlock prompt
    // may never); from here on it touches nothing outside the store. Any thread but the store's
    // own; later calls do nothing.
    void shut();

private:
    struct shared;
    std::shared_ptr<shared> m_shared;
    std::thread m_thread;
};

} // namespace vey::shell
