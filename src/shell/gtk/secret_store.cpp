#include "shell/gtk/secret_store.hpp"

#include "shell/gtk/handle.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>

namespace vey::shell {

namespace {

using secret_text = handle<gchar, secret_password_free>;

// A search's answer: the list and the items in it are ours.
void free_items(GList* items) {
    g_list_free_full(items, g_object_unref);
}
using item_list = handle<GList, free_items>;

// What every operation gives its thread back: the secret found, or nothing (set and remove).
using found_secret = result<std::optional<std::string>>;

// Whether the failure is of `domain` and one of its `codes`.
bool one_of(const GError* failure, GQuark domain, std::initializer_list<int> codes) {
    return failure->domain == domain && std::ranges::find(codes, failure->code) != codes.end();
}

// A keyring is there but gave no answer: the bus's timeout ran out, or shut() ended the call.
// Whatever was asked may or may not have happened.
bool unanswered(const GError* failure) {
    return one_of(failure, G_IO_ERROR, {G_IO_ERROR_TIMED_OUT, G_IO_ERROR_CANCELLED});
}

// The session bus cannot be reached: what making the bus connection fails with. The spawn
// domains are GDBus's autolaunch of a bus failing to start or in the program it ran; then, in
// order, no address and no display to autolaunch with (or a peer that does not speak D-Bus), an
// empty or unreadable address, no socket, nobody listening, no right to connect. A bus that was
// reached and passed on an error GIO has no code for (G_IO_ERROR_DBUS_ERROR) is not among them.
bool no_bus(const GError* failure) {
    return failure->domain == G_SPAWN_ERROR || failure->domain == G_SPAWN_EXIT_ERROR ||
           one_of(failure, G_IO_ERROR,
                  {G_IO_ERROR_FAILED, G_IO_ERROR_INVALID_ARGUMENT, G_IO_ERROR_NOT_FOUND,
                   G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_PERMISSION_DENIED});
}

// No bus, or nobody owns (or can be started for) the Secret Service's name: there is no
// keyring to talk to, which is not the keyring refusing.
bool no_service(const GError* failure) {
    return no_bus(failure) ||
           one_of(failure, G_DBUS_ERROR,
                  {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
                   G_DBUS_ERROR_NO_SERVER, G_DBUS_ERROR_DISCONNECTED, G_DBUS_ERROR_FILE_NOT_FOUND,
                   G_DBUS_ERROR_SPAWN_EXEC_FAILED, G_DBUS_ERROR_SPAWN_CHILD_EXITED,
                   G_DBUS_ERROR_SPAWN_FAILED, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND,
                   G_DBUS_ERROR_SPAWN_SERVICE_INVALID});
}

error locked(std::string_view not_done) {
    return error{std::string(keyring_locked_text) + std::string(not_done)};
}

error refused(const GError* failure, std::string_view not_done) {
    if (g_error_matches(failure, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return locked(not_done);
    }
    return error{std::string(unanswered(failure) ? keyring_unanswered_text : keyring_refused_text) +
                 failure->message};
}

} // namespace

// Everything the store's thread uses, so that a thread left waiting in libsecret after the
// store has gone still has it.
struct secret_store::shared {
    struct job {
        std::function<found_secret(shared&)> work;
        std::function<void(found_secret)> done;
    };

    shared(std::string name, std::string item_label)
        : schema_name(std::move(name)), label(std::move(item_label)), cancel(g_cancellable_new()) {
        // Lookups match the schema's name too (the flags do not say otherwise), which is what
        // keeps other programs' items out.
        schema.name = schema_name.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }

    found_secret lookup(const std::string& key);
    found_secret store(const std::string& key, const std::string& secret);
    found_secret clear(const std::string& key);
    // Whether an item of ours is stored under `key`, locked or not; asks for no unlock unless
    // `unlock`, and then for the locked ones found.
    result<bool> stored(const std::string& key, bool unlock, std::string_view not_done);
    void serve();

    const std::string schema_name;
    const std::string label;
    SecretSchema schema{};
    const object<GCancellable> cancel;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<job> jobs;
    std::function<void(found_secret)> running; // the `done` of the job under way
    bool busy = false;
    bool shut = false;
};

result<bool> secret_store::shared::stored(const std::string& key, bool unlock,
                                          std::string_view not_done) {
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (unlock ? SECRET_SEARCH_UNLOCK : 0));
    GError* raw = nullptr;
    const item_list items(secret_password_search_sync(&schema, flags, cancel.get(), &raw, "key",
                                                      key.c_str(), nullptr));
    const error_handle failure(raw);
    const bool any = items != nullptr;
    if (failure) {
        if (no_service(failure.get())) {
            return false;
        }
        return refused(failure.get(), not_done);
    }
    return any;
}

found_secret secret_store::shared::lookup(const std::string& key) {
    GError* raw = nullptr;
    const secret_text found(
        secret_password_lookup_sync(&schema, cancel.get(), &raw, "key", key.c_str(), nullptr));
    const error_handle failure(raw);
    if (failure) {
        if (no_service(failure.get())) {
            return std::optional<std::string>();
        }
        return refused(failure.get(), secret_not_read_text);
    }
    if (found) {
        return std::optional<std::string>(found.get());
    }
    // A locked item whose unlock was dismissed reads as nothing found: look for it without
    // asking again.
    auto there = stored(key, false, secret_not_read_text);
    if (!there) {
        return std::move(there).take_error();
    }
    if (*there) {
        return locked(secret_not_read_text);
    }
    return std::optional<std::string>();
}

found_secret secret_store::shared::store(const std::string& key, const std::string& secret) {
    GError* raw = nullptr;
    secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                               cancel.get(), &raw, "key", key.c_str(), nullptr);
    const error_handle failure(raw);
    if (failure) {
        return no_service(failure.get()) ? error{std::string(no_secret_service_text)}
                                         : refused(failure.get(), secret_not_stored_text);
    }
    return std::optional<std::string>();
}

found_secret secret_store::shared::clear(const std::string& key) {
    // Clearing removes only unlocked items and says nothing of locked ones, so it is followed
    // by a search that unlocks what is left (the user may be asked), a second clear, and a
    // last look: the removal is done only when nothing is left.
    const auto clear_once = [&]() -> result<bool> {
        GError* raw = nullptr;
        secret_password_clear_sync(&schema, cancel.get(), &raw, "key", key.c_str(), nullptr);
        const error_handle failure(raw);
        if (failure) {
            if (no_service(failure.get())) {
                return false;
            }
            return refused(failure.get(), secret_not_removed_text);
        }
        return true;
    };
    auto reached = clear_once();
    if (!reached || !*reached) {
        return reached ? found_secret(std::optional<std::string>())
                       : found_secret(std::move(reached).take_error());
    }
    auto left = stored(key, true, secret_not_removed_text);
    if (!left || !*left) {
        return left ? found_secret(std::optional<std::string>())
                    : found_secret(std::move(left).take_error());
    }
    if (auto again = clear_once(); !again) {
        return std::move(again).take_error();
    }
    left = stored(key, false, secret_not_removed_text);
    if (!left) {
        return std::move(left).take_error();
    }
    return *left ? found_secret(locked(secret_not_removed_text))
                 : found_secret(std::optional<std::string>());
}

void secret_store::shared::serve() {
    std::unique_lock guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return shut || !jobs.empty(); });
        if (shut) {
            return;
        }
        auto work = std::move(jobs.front().work);
        running = std::move(jobs.front().done);
        jobs.pop_front();
        busy = true;
        guard.unlock();
        auto outcome = work(*this);
        work = nullptr;
        guard.lock();
        busy = false;
        if (shut) {
            return; // shut() took `running` and has let the caller's side go
        }
        // Under the lock, so that shut() cannot return while an answer is being given.
        const auto done = std::move(running);
        running = nullptr;
        done(std::move(outcome));
    }
}

secret_store::secret_store(std::string schema_name, std::string label)
    : m_shared(std::make_shared<shared>(std::move(schema_name), std::move(label))),
      m_thread([state = m_shared] { state->serve(); }) {}

secret_store::~secret_store() {
    shut();
}

void secret_store::shut() {
    std::deque<shared::job> dropped;
    std::function<void(found_secret)> cut;
    bool busy = false;
    {
        std::lock_guard guard(m_shared->lock);
        if (m_shared->shut) {
            return;
        }
        m_shared->shut = true;
        dropped.swap(m_shared->jobs);
        cut = std::move(m_shared->running);
        m_shared->running = nullptr;
        busy = m_shared->busy;
    }
    m_shared->wake.notify_all();
    g_cancellable_cancel(m_shared->cancel.get());
    if (busy) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

void secret_store::get(std::string key, outcome<std::optional<std::string>> done) {
    std::lock_guard guard(m_shared->lock);
    if (m_shared->shut) {
        return;
    }
    m_shared->jobs.push_back(
        {[key = std::move(key)](shared& state) { return state.lookup(key); }, std::move(done)});
    m_shared->wake.notify_one();
}

void secret_store::set(std::string key, std::string secret, outcome<void> done) {
    std::lock_guard guard(m_shared->lock);
    if (m_shared->shut) {
        return;
    }
    m_shared->jobs.push_back({[key = std::move(key), secret = std::move(secret)](shared& state) {
                                  return state.store(key, secret);
                              },
                              [done = std::move(done)](found_secret stored) {
                                  stored ? done({}) : done(std::move(stored).take_error());
                              }});
    m_shared->wake.notify_one();
}

void secret_store::remove(std::string key, outcome<void> done) {
    std::lock_guard guard(m_shared->lock);
    if (m_shared->shut) {
        return;
    }
    m_shared->jobs.push_back({[key = std::move(key)](shared& state) { return state.clear(key); },
                              [done = std::move(done)](found_secret removed) {
                                  removed ? done({}) : done(std::move(removed).take_error());
                              }});
    m_shared->wake.notify_one();
}

} // namespace vey::shell
