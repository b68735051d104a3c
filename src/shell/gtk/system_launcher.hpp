#pragma once

// Opens URLs with the desktop's handler for their scheme (GIO's default application), passing
// the URL as one argument.

#include "bridge/platform.hpp"

namespace vey::shell {

class system_launcher : public bridge::url_launcher {
public:
    result<void> open(const std::string& url) override;
};

} // namespace vey::shell
