#pragma once

// The URL opener. opener.open {url} hands the URL to the system's handler for its scheme (the
// browser, the mail program, the phone handler) when it matches the opener's allow-list, and
// answers null; any other URL fails. The rest of the opener's granted operations are not offered.
//
// With link-click handling on, the host core places the link-click script into every page: a plain
// primary click on a link to a new window (or with Ctrl or Shift) whose scheme is http, https,
// mailto or tel is cancelled and the URL is opened through opener.open.

#include "bridge/service.hpp"

namespace vey::services {

// "url not allowed on the configured scope: <url>"
std::string opener_refusal_text(std::string_view url);

class opener_service : public bridge::service {
public:
    explicit opener_service(bool link_clicks) : m_link_clicks(link_clicks) {}

    std::string_view name() const override { return "opener"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

    bool handles_link_clicks() const { return m_link_clicks; }
    // The link-click script when link-click handling is on.
    std::string_view page_script() const override;
    static const char* link_click_script();

private:
    bool m_link_clicks;
    bridge::service_host* m_host = nullptr;
};

} // namespace vey::services
