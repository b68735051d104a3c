#pragma once

// What the platform layer lends to the services: the native dialogs, the system's URL handler,
// the user's keyring and the program's orderly exit. Services see only these interfaces, never
// GTK or GLib.

#include "base/result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vey::bridge {

struct file_filter {
    std::string name;
    std::vector<std::string> extensions; // without the dot
};

struct dialog_request {
    enum class kind { save, open_file, open_folder };
    kind type = kind::save;
    std::string default_path; // save: the preset file name
    std::vector<file_filter> filters;
};

class dialog_backend {
public:
    virtual ~dialog_backend() = default;
    // Shows the dialog without blocking the main loop; called on the main thread, and `done`
    // runs on the main thread with the chosen absolute path, or nullopt when cancelled.
    virtual void show(const dialog_request& request,
                      std::function<void(std::optional<std::string>)> done) = 0;
};

class url_launcher {
public:
    virtual ~url_launcher() = default;
    // Hands the URL to the system's handler for its scheme, as one argument, never through a
    // command interpreter. Thread-safe.
    virtual result<void> open(const std::string& url) = 0;
};

// The platform's per-user credential storage (the desktop keyring), holding the program's own
// secrets by key; entries of other programs are never read, replaced or removed. Thread-safe.
// A keyring may take long to answer or never answer (a stopped daemon, an unlock prompt left
// open), so no call waits for it: each returns at once and runs `done` exactly once with the
// outcome, on a thread of the store's own or before it returns. `done` must not call the store.
// Once the program's exit has shut the store, a call not yet answered never is: its `done` is
// destroyed without running. Error texts never contain a secret.
class credential_store {
public:
    template <class T> using outcome = std::function<void(result<T>)>;

    virtual ~credential_store() = default;
    // The secret stored under `key`, or nullopt when none is, or when no keyring answers; a
    // stored secret that the keyring would not unlock is a failure, not nothing.
    virtual void get(std::string key, outcome<std::optional<std::string>> done) = 0;
    // Stores `secret` under `key`, replacing an earlier one; fails when no keyring answers or
    // it refuses.
    virtual void set(std::string key, std::string secret, outcome<void> done) = 0;
    // Removes the secret under `key`; nothing stored, or no keyring, is not a failure, and it
    // is never reported done while the secret is still stored.
    virtual void remove(std::string key, outcome<void> done) = 0;
};

class app_exit {
public:
    virtual ~app_exit() = default;
    // Ends the program in the orderly way: the window closes, every service's exit step runs,
    // then `after` runs, and the process ends with exit code 0. Called on the main thread.
    virtual void request_exit(std::function<void()> after) = 0;
};

} // namespace vey::bridge
