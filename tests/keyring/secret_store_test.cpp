// The keyring store against a real Secret Service. Run inside a private session bus with an
// unlocked gnome-keyring (scripts/keyring-session.sh); the cases without a keyring start this
// program again in a session that has none, and the silent keyring's case in one where a peer
// owns the Secret Service's name and never answers.

#include "shell/gtk/secret_store.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace vey::shell {
namespace {

constexpr const char* schema_name = "app.vey.keyring-test";
constexpr const char* other_schema = "org.example.other-program";
constexpr const char* key = "vey.vantlex.token";
constexpr std::string_view probe_flag = "--probe-without-keyring";
constexpr std::string_view silent_probe_flag = "--probe-silent-keyring";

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
        (void)store.remove(key);
        run(std::string("secret-tool clear xdg:schema ") + other_schema + " key " + key);
    }

    secret_store store{schema_name, "Vey test"};
};

TEST_F(SecretStore, SetsGetsReplacesAndRemovesInTheKeyring) {
    auto missing = store.get(key);
    ASSERT_TRUE(missing) << missing.error_text();
    EXPECT_FALSE(*missing);

    ASSERT_TRUE(store.set(key, "tok-first"));
    EXPECT_EQ(keyring_lookup(schema_name, key), "tok-first");
    ASSERT_TRUE(store.set(key, "tok-second"));
    auto found = store.get(key);
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_EQ(*found, std::optional<std::string>("tok-second"));
    // Replaced, not added: one item holds the key.
    const auto items = run(std::string("secret-tool search --all xdg:schema ") + schema_name +
                           " key " + key + " 2>&1");
    EXPECT_EQ(items.find("tok-first"), std::string::npos) << items;
    EXPECT_NE(items.find("label = Vey test"), std::string::npos) << items;

    ASSERT_TRUE(store.remove(key));
    auto gone = store.get(key);
    ASSERT_TRUE(gone) << gone.error_text();
    EXPECT_FALSE(*gone);
    EXPECT_NE(keyring_lookup(schema_name, key).find("exit"), std::string::npos);
    EXPECT_TRUE(store.remove(key)) << "removing nothing is not a failure";
}

TEST_F(SecretStore, LeavesAnotherProgramsItemUnderTheSameKeyAlone) {
    ASSERT_EQ(run(std::string("printf theirs | secret-tool store --label=Other xdg:schema ") +
                  other_schema + " key " + key),
              "");
    auto found = store.get(key);
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_FALSE(*found) << "read another program's item";

    ASSERT_TRUE(store.set(key, "ours"));
    ASSERT_TRUE(store.remove(key));
    EXPECT_EQ(keyring_lookup(other_schema, key), "theirs");
}

TEST_F(SecretStore, KeepsSecretsOfSeveralKeysApart) {
    ASSERT_TRUE(store.set(key, "one"));
    ASSERT_TRUE(store.set("vey.other", "two"));
    ASSERT_TRUE(store.remove("vey.other"));
    EXPECT_EQ(store.get(key)->value_or("none"), "one");
    EXPECT_EQ(store.get("vey.other")->value_or("none"), "none");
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
    testing::Values(keyless_case{"NoSessionBus",
                                 "env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
                    keyless_case{"BusWithoutKeyring", bare_session}),
    [](const auto& info) { return std::string(info.param.name); });

// A keyring that is there but never answers (one stuck on a huge item, say): the remove waits
// out the bus's timeout (25 s) and must not be reported done.
TEST(SilentKeyring, RemoveThatGetsNoAnswerFails) {
    std::string errors;
    EXPECT_EQ(probe(bare_session, errors, silent_probe_flag),
              "remove: " + std::string(keyring_unanswered_text) + "Timeout was reached\n")
        << errors;
}

// Drops every call made to it, except the properties query with which a client's proxy of the
// service starts (answered empty), so that the call the store makes is the one left waiting.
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

// In a bus without a keyring: a second connection takes the Secret Service's name and swallows
// the calls, then the store removes.
int run_silent_probe() {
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
        return 1;
    }
    g_dbus_connection_add_filter(peer, swallow_calls, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &failure);
    if (!owned) {
        std::cout << "name not owned: " << failure->message << "\n";
        return 1;
    }
    g_variant_unref(owned);
    secret_store store(schema_name, "Vey test");
    const auto removed = store.remove(key);
    std::cout << "remove: " << (removed ? "ok" : removed.error_text()) << "\n";
    g_object_unref(peer);
    return 0;
}

int run_probe() {
    secret_store store(schema_name, "Vey test");
    const auto found = store.get(key);
    std::cout << "get: " << (found ? (*found ? "found" : "nothing") : found.error_text()) << "\n";
    const auto stored = store.set(key, probe_secret);
    std::cout << "set: " << (stored ? "ok" : stored.error_text()) << "\n";
    const auto removed = store.remove(key);
    std::cout << "remove: " << (removed ? "ok" : removed.error_text()) << "\n";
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
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
