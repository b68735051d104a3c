// The keyring store against a real Secret Service. Run inside a private session bus with an
// unlocked gnome-keyring (scripts/keyring-session.sh); the cases without a keyring start this
// program again in a session that has none, the silent keyring's cases in one where a peer owns
// the Secret Service's name and never answers (or leaves its unlock prompt open for ever), the
// refusing keyring's in one where such a peer answers every call with an error, and the locked
// keyring's case in a keyring session of its own whose collection it locks.

#include "shell/gtk/secret_store.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace vey::shell {
namespace {

constexpr const char* schema_name = "app.vey.keyring-test";
constexpr const char* other_schema = "org.example.other-program";
constexpr const char* key = "vey.vantlex.token";
constexpr std::string_view probe_flag = "--probe-without-keyring";
constexpr std::string_view silent_probe_flag = "--probe-silent-keyring";
constexpr std::string_view prompt_probe_flag = "--probe-open-prompt";
constexpr std::string_view locked_probe_flag = "--probe-locked-keyring";
constexpr std::string_view refusing_probe_flag = "--probe-refusing-keyring";

// The store's calls answer on its own thread; these wait for the answer.
result<std::optional<std::string>> get(secret_store& store, const std::string& item_key) {
    std::promise<result<std::optional<std::string>>> answer;
    store.get(item_key, [&](auto found) { answer.set_value(std::move(found)); });
    return answer.get_future().get();
}
result<void> set(secret_store& store, const std::string& item_key, const std::string& secret) {
    std::promise<result<void>> answer;
    store.set(item_key, secret, [&](result<void> stored) { answer.set_value(std::move(stored)); });
    return answer.get_future().get();
}
result<void> remove(secret_store& store, const std::string& item_key) {
    std::promise<result<void>> answer;
    store.remove(item_key, [&](result<void> removed) { answer.set_value(std::move(removed)); });
    return answer.get_future().get();
}

// Runs a shell command; its standard output, or "exit <status>" appended when it fails.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return "cannot run";
    }
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) {
        output += buffer.data();
    }
    const int status = pclose(pipe);
    return status == 0 ? output : output + "exit " + std::to_string(status);
}

// What secret-tool finds under the attributes, straight from the keyring.
std::string keyring_lookup(const char* schema, const char* item_key) {
    return run(std::string("secret-tool lookup xdg:schema ") + schema + " key " + item_key +
               " 2>/dev/null");
}

class SecretStore : public testing::Test {
protected:
    void TearDown() override {
        (void)remove(store, key);
        run(std::string("secret-tool clear xdg:schema ") + other_schema + " key " + key);
    }

    secret_store store{schema_name, "Vey test"};
};

TEST_F(SecretStore, SetsGetsReplacesAndRemovesInTheKeyring) {
    auto missing = get(store, key);
    ASSERT_TRUE(missing) << missing.error_text();
    EXPECT_FALSE(*missing);

    ASSERT_TRUE(set(store, key, "tok-first"));
    EXPECT_EQ(keyring_lookup(schema_name, key), "tok-first");
    ASSERT_TRUE(set(store, key, "tok-second"));
    auto found = get(store, key);
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_EQ(*found, std::optional<std::string>("tok-second"));
    // Replaced, not added: one item holds the key.
    const auto items = run(std::string("secret-tool search --all xdg:schema ") + schema_name +
                           " key " + key + " 2>&1");
    EXPECT_EQ(items.find("tok-first"), std::string::npos) << items;
    EXPECT_NE(items.find("label = Vey test"), std::string::npos) << items;

    ASSERT_TRUE(remove(store, key));
    auto gone = get(store, key);
    ASSERT_TRUE(gone) << gone.error_text();
    EXPECT_FALSE(*gone);
    EXPECT_NE(keyring_lookup(schema_name, key).find("exit"), std::string::npos);
    EXPECT_TRUE(remove(store, key)) << "removing nothing is not a failure";
}

TEST_F(SecretStore, LeavesAnotherProgramsItemUnderTheSameKeyAlone) {
    ASSERT_EQ(run(std::string("printf theirs | secret-tool store --label=Other xdg:schema ") +
                  other_schema + " key " + key),
              "");
    auto found = get(store, key);
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_FALSE(*found) << "read another program's item";

    ASSERT_TRUE(set(store, key, "ours"));
    ASSERT_TRUE(remove(store, key));
    EXPECT_EQ(keyring_lookup(other_schema, key), "theirs");
}

TEST_F(SecretStore, KeepsSecretsOfSeveralKeysApart) {
    ASSERT_TRUE(set(store, key, "one"));
    ASSERT_TRUE(set(store, "vey.other", "two"));
    ASSERT_TRUE(remove(store, "vey.other"));
    EXPECT_EQ(get(store, key)->value_or("none"), "one");
    EXPECT_EQ(get(store, "vey.other")->value_or("none"), "none");
}

constexpr const char* probe_secret = "never-stored-secret";

// What the probe prints on standard output in a session without a keyring; what it (and the
// bus) wrote to standard error goes to `errors`.
std::string probe(const std::string& session, std::string& errors,
                  std::string_view flag = probe_flag) {
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto error_file = std::filesystem::temp_directory_path() /
                            ("vey-keyring-probe-" + std::to_string(getpid()) + ".err");
    const auto output =
        run(session + " " + self + " " + std::string(flag) + " 2>" + error_file.string());
    errors = run("cat " + error_file.string());
    std::filesystem::remove(error_file);
    return output;
}

// A bus of its own with no service folders: nothing owns or can start the keyring.
constexpr const char* bare_session =
    "dbus-run-session --config-file=" VEY_KEYRING_TEST_DIR "/bare-session.conf --";

struct keyless_case {
    const char* name;
    const char* session;
};

class WithoutAKeyring : public testing::TestWithParam<keyless_case> {};

TEST_P(WithoutAKeyring, FindsNothingAndFailsToStoreWithAClearText) {
    std::string errors;
    EXPECT_EQ(probe(GetParam().session, errors),
              "get: nothing\nset: " + std::string(no_secret_service_text) + "\nremove: ok\n");
    EXPECT_EQ(errors.find(probe_secret), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, WithoutAKeyring,
    testing::Values(
        keyless_case{"NoSessionBus", "env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
        keyless_case{"BusWithoutKeyring", bare_session},
        // No address, and no bus in the runtime folder: GDBus would autolaunch one, which needs
        // a display, and then a program that here is not found.
        keyless_case{"NoBusAddressNorDisplay",
                     "env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=/nonexistent"},
        keyless_case{"NoBusToAutolaunch",
                     "env -u DBUS_SESSION_BUS_ADDRESS "
                     "XDG_RUNTIME_DIR=/nonexistent DISPLAY=:99 PATH=/nonexistent"},
        keyless_case{"EmptyBusAddress", "env DBUS_SESSION_BUS_ADDRESS="},
        keyless_case{"NobodyListeningOnTheBus",
                     "env DBUS_SESSION_BUS_ADDRESS=unix:abstract=vey-keyring-test-no-bus"}),
    [](const auto& info) { return std::string(info.param.name); });

// A keyring that is there but never answers (one stuck on a huge item, say): the remove waits
// out the bus's timeout (25 s) and must not be reported done.
TEST(SilentKeyring, RemoveThatGetsNoAnswerFails) {
    std::string errors;
    EXPECT_EQ(probe(bare_session, errors, silent_probe_flag),
              "remove: " + std::string(keyring_unanswered_text) + "Timeout was reached\n")
        << errors;
}

// The program's exit while keyring calls wait on an unlock prompt that never ends, not even when
// it is dismissed: the store shuts at once, answers none of them, and the process ends (the
// probe runs under a time limit).
TEST(SilentKeyring, ShutsAtOnceWhileCallsWaitOnAnOpenPrompt) {
    std::string errors;
    EXPECT_EQ(probe(std::string("timeout 20 ") + bare_session, errors, prompt_probe_flag),
              "prompt open: yes\nshut within a second: yes\nanswered: 0\n")
        << errors;
}

// A keyring of its own whose collection is locked once the secret is stored, with no display
// for a prompter, so that every unlock is dismissed: nothing may read as "nothing stored", and
// the secret must still be there afterwards.
TEST(LockedKeyring, FailsToReadOrRemoveASecretItCannotUnlock) {
    std::string errors;
    const std::string locked = "the keyring is locked and was not unlocked: ";
    EXPECT_EQ(
        probe("env -u DISPLAY -u WAYLAND_DISPLAY " VEY_KEYRING_TEST_DIR
              "/../../scripts/keyring-session.sh",
              errors, locked_probe_flag),
        "stored: ok\nlocked: yes\nget: " + locked + "the secret was not read\nremove: " + locked +
            "the secret was not removed\nset: " + locked + "the secret was not stored\nkept: yes\n")
        << errors;
}

// A peer owns the Secret Service's name and answers every call with an error GIO has no code
// for: the bus is there and so is a keyring, so this is the keyring refusing, not "no keyring".
TEST(RefusingKeyring, AnErrorWithoutACodeIsARefusal) {
    std::string errors;
    // libsecret takes the error's name off its message.
    const auto refused = std::string(keyring_refused_text) + "the keyring says no\n";
    EXPECT_EQ(probe(bare_session, errors, refusing_probe_flag),
              "get: " + refused + "set: " + refused + "remove: " + refused)
        << errors;
    EXPECT_EQ(errors.find(probe_secret), std::string::npos) << errors;
}

// Answers the properties query with which a client's proxy of the service starts (empty), so
// that the call the store makes is the one left waiting; drops every other call.
GDBusMessage* swallow_calls(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                            gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        return message;
    }
    if (g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.DBus.Properties") == 0) {
        GDBusMessage* answer = g_dbus_message_new_method_reply(message);
        g_dbus_message_set_body(answer, g_variant_new_parsed("(@a{sv} {},)"));
        g_dbus_connection_send_message(connection, answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                       nullptr);
        g_object_unref(answer);
    }
    g_object_unref(message);
    return nullptr;
}

// Answers every call with an error of a name GIO does not know.
GDBusMessage* refuse_calls(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                           gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        return message;
    }
    GDBusMessage* answer = g_dbus_message_new_method_error_literal(message, "org.example.Failed",
                                                                   "the keyring says no");
    g_dbus_connection_send_message(connection, answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                   nullptr);
    g_object_unref(answer);
    g_object_unref(message);
    return nullptr;
}

std::atomic<bool> prompt_open{false};

// A keyring whose one item is locked and whose unlock prompt, once started, never completes: a
// plain session is offered, the search finds the item locked, the unlock hands out a prompt,
// the prompt starts; its dismissal and every other call get no answer.
GDBusMessage* keep_prompt_open(GDBusConnection* connection, GDBusMessage* message,
                               gboolean incoming, gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        return message;
    }
    const std::string_view member = g_dbus_message_get_member(message);
    const char* algorithm = "";
    if (member == "OpenSession") {
        g_variant_get_child(g_dbus_message_get_body(message), 0, "&s", &algorithm);
    }
    GDBusMessage* answer = nullptr;
    if (g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.DBus.Properties") == 0) {
        answer = g_dbus_message_new_method_reply(message);
        g_dbus_message_set_body(answer, g_variant_new_parsed("(@a{sv} {},)"));
    } else if (member == "OpenSession" && std::string_view(algorithm) != "plain") {
        answer = g_dbus_message_new_method_error_literal(
            message, "org.freedesktop.DBus.Error.NotSupported", "plain only");
    } else if (member == "OpenSession") {
        answer = g_dbus_message_new_method_reply(message);
        g_dbus_message_set_body(answer, g_variant_new_parsed("(<''>, @o '/s/1')"));
    } else if (member == "SearchItems") {
        answer = g_dbus_message_new_method_reply(message);
        g_dbus_message_set_body(answer, g_variant_new_parsed("(@ao [], [@o '/c/1'])"));
    } else if (member == "Unlock") {
        answer = g_dbus_message_new_method_reply(message);
        g_dbus_message_set_body(answer, g_variant_new_parsed("(@ao [], @o '/p/1')"));
    } else if (member == "Prompt") {
        answer = g_dbus_message_new_method_reply(message);
        prompt_open = true;
    }
    if (answer) {
        g_dbus_connection_send_message(connection, answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                       nullptr);
        g_object_unref(answer);
    }
    g_object_unref(message);
    return nullptr;
}

// In a bus without a keyring: a second connection that takes the Secret Service's name and
// answers through `filter`; null (with the reason printed) when it cannot.
GDBusConnection* pose_as_keyring(GDBusMessageFilterFunction filter) {
    GError* failure = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    GDBusConnection* peer =
        address
            ? g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &failure)
            : nullptr;
    g_free(address);
    if (!peer) {
        std::cout << "no bus: " << failure->message << "\n";
        return nullptr;
    }
    g_dbus_connection_add_filter(peer, filter, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &failure);
    if (!owned) {
        std::cout << "name not owned: " << failure->message << "\n";
        g_object_unref(peer);
        return nullptr;
    }
    g_variant_unref(owned);
    return peer;
}

int run_silent_probe() {
    GDBusConnection* peer = pose_as_keyring(swallow_calls);
    if (!peer) {
        return 1;
    }
    secret_store store(schema_name, "Vey test");
    const auto removed = remove(store, key);
    std::cout << "remove: " << (removed ? "ok" : removed.error_text()) << "\n";
    g_object_unref(peer);
    return 0;
}

// Five reads wait behind the open prompt; then the store is shut as the program's exit does.
// The process ends with the store's thread still waiting in libsecret.
int run_prompt_probe() {
    using namespace std::chrono_literals;
    GDBusConnection* peer = pose_as_keyring(keep_prompt_open);
    if (!peer) {
        return 1;
    }
    std::atomic<int> answered{0};
    secret_store store(schema_name, "Vey test");
    for (int i = 0; i < 5; ++i) {
        store.get(key, [&answered](auto) { ++answered; });
    }
    const auto started = std::chrono::steady_clock::now();
    while (!prompt_open && std::chrono::steady_clock::now() - started < 10s) {
        std::this_thread::sleep_for(10ms);
    }
    std::cout << "prompt open: " << (prompt_open ? "yes" : "no") << "\n";
    const auto shutting = std::chrono::steady_clock::now();
    store.shut();
    const bool prompt = std::chrono::steady_clock::now() - shutting < 1s;
    std::cout << "shut within a second: " << (prompt ? "yes" : "no") << "\n";
    std::cout << "answered: " << answered << "\n";
    return 0;
}

// Inside a keyring session of its own: stores, locks the collection through the Secret Service,
// then reads, removes and stores again with every unlock dismissed.
int run_locked_probe() {
    secret_store store(schema_name, "Vey test");
    const auto print = [](const char* what, const auto& outcome) {
        std::cout << what << ": " << (outcome ? "ok" : outcome.error_text()) << "\n";
    };
    print("stored", set(store, key, "tok-locked"));
    const auto locked = run("gdbus call --session --dest org.freedesktop.secrets --object-path "
                            "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                            "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null");
    std::cout << "locked: " << (locked.empty() ? "yes" : locked) << "\n";
    const auto found = get(store, key);
    std::cout << "get: " << (found ? (*found ? "found" : "nothing") : found.error_text()) << "\n";
    print("remove", remove(store, key));
    print("set", set(store, key, "tok-other"));
    const auto items = run(std::string("secret-tool search --all xdg:schema ") + schema_name +
                           " key " + key + " 2>/dev/null");
    std::cout << "kept: " << (items.find("label = Vey test") != std::string::npos ? "yes" : items)
              << "\n";
    return 0;
}

int run_probe() {
    secret_store store(schema_name, "Vey test");
    const auto found = get(store, key);
    std::cout << "get: " << (found ? (*found ? "found" : "nothing") : found.error_text()) << "\n";
    const auto stored = set(store, key, probe_secret);
    std::cout << "set: " << (stored ? "ok" : stored.error_text()) << "\n";
    const auto removed = remove(store, key);
    std::cout << "remove: " << (removed ? "ok" : removed.error_text()) << "\n";
    return 0;
}

int run_refusing_probe() {
    GDBusConnection* peer = pose_as_keyring(refuse_calls);
    if (!peer) {
        return 1;
    }
    run_probe();
    g_object_unref(peer);
    return 0;
}

} // namespace
} // namespace vey::shell

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == vey::shell::probe_flag) {
        return vey::shell::run_probe();
    }
    if (argc == 2 && argv[1] == vey::shell::silent_probe_flag) {
        return vey::shell::run_silent_probe();
    }
    if (argc == 2 && argv[1] == vey::shell::prompt_probe_flag) {
        return vey::shell::run_prompt_probe();
    }
    if (argc == 2 && argv[1] == vey::shell::locked_probe_flag) {
        return vey::shell::run_locked_probe();
    }
    if (argc == 2 && argv[1] == vey::shell::refusing_probe_flag) {
        return vey::shell::run_refusing_probe();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
