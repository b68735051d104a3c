#pragma once

// The per-run invocation key: 16 random bytes drawn when start-up creates the app builder
// (core/app_builder.hpp). The host core writes it into the page's bridge script; a call that
// does not present it is dropped.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vey::bridge {

class invocation_key {
public:
    // Draws a fresh key from the system's random source; aborts the process if that source
    // fails, since a predictable key would admit any caller.
    static invocation_key draw();
    static invocation_key from_bytes(const std::array<std::uint8_t, 16>& bytes);

    // The 32 lower-case hex digits that the page script presents with every call.
    const std::string& text() const { return m_text; }

    // Compares in time independent of where the texts differ.
    bool matches(std::string_view presented) const;

private:
    std::string m_text;
};

} // namespace vey::bridge
