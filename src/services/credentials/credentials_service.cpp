/*
 * Registers the credentials operations get, set and remove, each of which checks its arguments on
 * the calling thread and only then hands them to the host's credential store. The store answers
 * later through a callback that holds a copy of the reply and settles it with ok or fail. The key
 * is checked for every operation; the secret is checked only for set. The host pointer saved in
 * attach is used inside every handler, so attach must run before any call arrives.
 */
#include "services/credentials/credentials_service.hpp"

#include "bridge/arguments.hpp"

#include <optional>
#include <utility>

namespace vey::services {

namespace {

// The keyring takes C strings: a text holding U+0000 would be stored cut at it.
bool holds_nul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// A lone surrogate reaches the operation as U+FFFD: stored so, the secret would not be the one
// the page holds.
bool holds_lone_surrogate(const bridge::call& call, const std::string& text) {
    // A U+FFFD counts only when the call reports that lone surrogates were replaced, so a page
    // that really sends U+FFFD in a whole string still passes.
    return call.lone_surrogates && text.find("\xEF\xBF\xBD") != std::string::npos;
}

result<std::string> key_argument(const bridge::call& call, std::string_view command) {
    auto key = bridge::text_argument(call.args(), "key", command);
    if (!key) {
        return key;
    }
    // Checks run in order: length, then NUL, then surrogate, then scope. An empty key therefore
    // fails on length, and the scope check only ever sees a well-formed key.
    if (key->empty() || key->size() > longest_credential_key) {
        return error{bridge::invalid_args_text("key", command, credential_key_length_text)};
    }
    if (holds_nul(*key)) {
        return error{bridge::invalid_args_text("key", command, credential_nul_text)};
    }
    if (holds_lone_surrogate(call, *key)) {
        return error{bridge::invalid_args_text("key", command, credential_surrogate_text)};
    }
    // Only this error quotes the key. Secrets never appear in error texts.
    if (!call.scopes.admits_key(*key)) {
        return error{std::string(credential_key_not_allowed_text) + *key};
    }
    return key;
}

// Checked on the main thread, so a refused secret never reaches the keyring.
result<std::string> secret_argument(const bridge::call& call) {
    auto secret = bridge::text_argument(call.args(), "secret", "set");
    if (!secret) {
        return secret;
    }
    // There is no lower bound, so an empty secret is stored like any other.
    if (secret->size() > longest_credential_secret) {
        return error{bridge::invalid_args_text("secret", "set", credential_secret_size_text)};
    }
    if (holds_nul(*secret)) {
        return error{bridge::invalid_args_text("secret", "set", credential_nul_text)};
    }
    if (holds_lone_surrogate(call, *secret)) {
        return error{bridge::invalid_args_text("secret", "set", credential_surrogate_text)};
    }
    return secret;
}

} // namespace

void credentials_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    operations.add("credentials", "get", [this](bridge::call call, bridge::reply reply) {
        auto key = key_argument(call, "get");
        if (!key) {
            return reply.fail(key.error_text());
        }
        // The key is moved into the store. The reply is copied into a mutable lambda because the
        // store answers later, after this handler has returned.
        m_host->credentials().get(std::move(key).value(),
                                  [reply](result<std::optional<std::string>> secret) mutable {
                                      if (!secret) {
                                          return reply.fail(secret.error_text());
                                      }
                                      *secret ? reply.ok(std::move(**secret)) : reply.ok(nullptr);
                                  });
    });
    operations.add("credentials", "set", [this](bridge::call call, bridge::reply reply) {
        auto key = key_argument(call, "set");
        if (!key) {
            return reply.fail(key.error_text());
        }
        auto secret = secret_argument(call);
        if (!secret) {
            return reply.fail(secret.error_text());
        }
        m_host->credentials().set(std::move(key).value(), std::move(secret).value(),
                                  [reply](result<void> stored) mutable {
                                      stored ? reply.ok(nullptr) : reply.fail(stored.error_text());
                                  });
    });
    operations.add("credentials", "remove", [this](bridge::call call, bridge::reply reply) {
        auto key = key_argument(call, "remove");
        if (!key) {
            return reply.fail(key.error_text());
        }
        m_host->credentials().remove(std::move(key).value(), [reply](result<void> removed) mutable {
            removed ? reply.ok(nullptr) : reply.fail(removed.error_text());
        });
    });
}

} // namespace vey::services
