#include "services/credentials/credentials_service.hpp"

#include "bridge/arguments.hpp"

#include <optional>
#include <utility>

namespace vey::services {

namespace {

result<std::string> key_argument(const nlohmann::json& args, std::string_view command) {
    auto key = bridge::text_argument(args, "key", command);
    if (key && (key->empty() || key->size() > longest_credential_key)) {
        return error{bridge::invalid_args_text("key", command, credential_key_length_text)};
    }
    return key;
}

} // namespace

void credentials_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    operations.add("credentials", "get", [this](bridge::call call, bridge::reply reply) {
        auto key = key_argument(call.args(), "get");
        if (!key) {
            return reply.fail(key.error_text());
        }
        m_host->run_on_worker([this, key = std::move(key).value(), reply]() mutable {
            auto secret = m_host->credentials().get(key);
            if (!secret) {
                return reply.fail(secret.error_text());
            }
            *secret ? reply.ok(std::move(**secret)) : reply.ok(nullptr);
        });
    });
    operations.add("credentials", "set", [this](bridge::call call, bridge::reply reply) {
        auto key = key_argument(call.args(), "set");
        if (!key) {
            return reply.fail(key.error_text());
        }
        auto secret = bridge::text_argument(call.args(), "secret", "set");
        if (!secret) {
            return reply.fail(secret.error_text());
        }
        m_host->run_on_worker([this, key = std::move(key).value(),
                               secret = std::move(secret).value(), reply]() mutable {
            const auto stored = m_host->credentials().set(key, secret);
            stored ? reply.ok(nullptr) : reply.fail(stored.error_text());
        });
    });
    operations.add("credentials", "remove", [this](bridge::call call, bridge::reply reply) {
        auto key = key_argument(call.args(), "remove");
        if (!key) {
            return reply.fail(key.error_text());
        }
        m_host->run_on_worker([this, key = std::move(key).value(), reply]() mutable {
            const auto removed = m_host->credentials().remove(key);
            removed ? reply.ok(nullptr) : reply.fail(removed.error_text());
        });
    });
}

} // namespace vey::services
