#pragma once

// A native service: a named set of operations on the bridge, with an optional start-up step and
// exit step. The host core (core/host_core.hpp) takes the services over when it builds the
// application, attaches each to itself as the service_host, runs the start-up steps in
// registration order and, after the window has closed, the exit steps in the same order.

#include "base/result.hpp"
#include "bridge/call.hpp"
#include "bridge/channel.hpp"
#include "bridge/platform.hpp"
#include "bridge/resource_table.hpp"
#include "config/host_settings.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace vey::bridge {

// What the host core offers to every service. Every member is thread-safe unless it says otherwise.
class service_host {
public:
    virtual ~service_host() = default;
    virtual void post_to_main(std::function<void()> task) = 0;
    virtual void run_on_worker(std::function<void()> task) = 0;
    virtual resource_table& resources() = 0;
    virtual channel open_channel(std::uint32_t id) = 0;
    virtual dialog_backend& dialogs() = 0; // main thread only
    virtual url_launcher& launcher() = 0;
    virtual credential_store& credentials() = 0;
    virtual app_exit& exit() = 0; // main thread only
    // Resolved once at start-up; read-only, any thread.
    virtual const host_settings& settings() const = 0;
};

// Where a service registers its operations.
class operation_table {
public:
    virtual ~operation_table() = default;
    // `operation` without the service's name; the full name is "<service>.<operation>".
    virtual void add(std::string_view service, std::string_view operation,
                     operation_handler handler) = 0;
};

class service {
public:
    virtual ~service() = default;
    virtual std::string_view name() const = 0;
    // Keeps the host and registers the operations; called once, on the main thread.
    virtual void attach(service_host& host, operation_table& operations) = 0;
    virtual result<void> start() { return {}; }
    virtual void exit() {}
    // A script that the host core places into every page before the page's own scripts; empty
    // for none.
    virtual std::string_view page_script() const { return {}; }
};

} // namespace vey::bridge
