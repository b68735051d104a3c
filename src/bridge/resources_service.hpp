#pragma once

// The built-in resources operation, registered after every service (lib/registration.cpp):
// resources.close {rid} frees the host object that the id names and answers null; an id that
// names nothing fails.

#include "bridge/service.hpp"

namespace vey::bridge {

class resources_service : public service {
public:
    std::string_view name() const override { return "resources"; }
    void attach(service_host& host, operation_table& operations) override;
};

} // namespace vey::bridge
