#pragma once

// The built-in path operations, registered after every service (lib/registration.cpp).
// path.join {paths} answers the joined, lexically normalised path at once, on the main thread.
// The other granted path operations are not offered and answer "Command … not found".

#include "bridge/service.hpp"

namespace vey::services {

class path_service : public bridge::service {
public:
    std::string_view name() const override { return "path"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;
};

} // namespace vey::services
