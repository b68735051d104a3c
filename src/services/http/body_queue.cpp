/*
 * Holds a response body between the network side (append, end) and the page's reads (next_answer).
 * Each read takes everything buffered at once by swapping the buffer out. Example: with 3 bytes
 * buffered and a failure recorded, one read answers those bytes plus 0, and the next read answers
 * the failure.
 */
#include "services/http/body_queue.hpp"

#include "bridge/arguments.hpp"

namespace vey::services {

void body_queue::append(std::span<const std::uint8_t> bytes) {
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

bool body_queue::end(std::optional<std::string> failure) {
    if (m_ended) {
        return false;
    }
    m_ended = true;
    m_failure = std::move(failure);
    return true;
}

std::optional<bridge::answer> body_queue::next_answer(std::uint32_t rid, bool& final) {
    final = false;
    if (m_closed) {
        return bridge::answer::failure(bridge::invalid_resource_text(rid));
    }
    if (m_buffer.empty() && !m_ended) {
        return std::nullopt;
    }
    if (m_buffer.empty() && m_failure) {
        final = m_closed = true;
        return bridge::answer::failure(*m_failure);
    }
    bridge::bytes chunk;
    chunk.swap(m_buffer);
    final = m_ended && !m_failure;
    m_closed = final;
    chunk.push_back(final ? 1 : 0);
    return bridge::answer::of_bytes(std::move(chunk));
}

} // namespace vey::services
