#pragma once

// The page's read protocol for a response body: what each http.read-body answers. The bytes
// that arrived since the last read come followed by one byte, 1 when the body ends there and 0
// otherwise; a body that broke off answers its failure once the bytes before it were read; after
// the end, a read is told the id is invalid.
//
// Not thread-safe: the transfer (transfer.hpp) calls it under its own lock.

#include "bridge/call.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vey::services {

// The body is buffered up to about this much while the page has not read it; past it the
// connection is paused until the page reads.
inline constexpr std::size_t body_buffer_limit = 4 * 1024 * 1024;

class body_queue {
public:
    // Network side: at or past the limit the network should pause instead of appending.
    bool full() const { return m_buffer.size() >= body_buffer_limit; }
    void append(std::span<const std::uint8_t> bytes);
    // The body ended, with the failure's text when it did not arrive whole. False when it had
    // ended already (the first end holds).
    bool end(std::optional<std::string> failure);

    // Page side. The answer a read gets now, or nullopt while it has to wait for bytes or the
    // end. `final` is set when the answer is the body's last: the id is used up.
    std::optional<bridge::answer> next_answer(std::uint32_t rid, bool& final);
    // Every later read is told that the id is invalid.
    void close() { m_closed = true; }

private:
    bridge::bytes m_buffer;
    bool m_ended = false;
    std::optional<std::string> m_failure;
    bool m_closed = false;
};

} // namespace vey::services
