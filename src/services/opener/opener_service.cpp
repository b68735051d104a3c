/*
 * Registers opener.open, which reads the "url" argument and refuses it unless the call's scopes
 * admit it. The system launcher then runs on a host worker and answers the copied reply from
 * there.
 */
#include "services/opener/opener_service.hpp"

#include "bridge/arguments.hpp"

#include "services/opener/link_click_script.hpp"

namespace vey::services {

std::string opener_refusal_text(std::string_view url) {
    return "url not allowed on the configured scope: " + std::string(url);
}

const char* opener_service::link_click_script() {
    return scripts::link_click_js;
}

std::string_view opener_service::page_script() const {
    // Off gives an empty view, so no script is placed.
    return m_link_clicks ? link_click_script() : std::string_view{};
}

void opener_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    operations.add("opener", "open", [this](bridge::call call, bridge::reply reply) {
        auto url = bridge::text_argument(call.args(), "url", "open");
        if (!url) {
            return reply.fail(url.error_text());
        }
        auto text = std::move(url).value();
        // Only the scopes decide here; unlike the HTTP check, the text is neither parsed nor
        // rebuilt, and the launcher gets it exactly as sent.
        if (!call.scopes.admits_url(text)) {
            return reply.fail(opener_refusal_text(text));
        }
        // Finding and starting the handler can take a moment; the main loop must not wait.
        m_host->run_on_worker([this, text = std::move(text), reply]() mutable {
            const auto opened = m_host->launcher().open(text);
            opened ? reply.ok() : reply.fail(opened.error_text());
        });
    });
}

} // namespace vey::services
