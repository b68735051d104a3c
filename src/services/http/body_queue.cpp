#include "services/http/body_queue.hpp"

namespace vey::services {

namespace {

std::string resource_invalid_text(std::uint32_t rid) {
    return "resource id " + std::to_string(rid) + " is invalid";
}

} // namespace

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
        return bridge::answer::failure(resource_invalid_text(rid));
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
