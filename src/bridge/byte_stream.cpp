/*
 * memory_stream::read copies at most `size` bytes from the current offset per call and answers 0
 * once the offset reaches the end.
 */
#include "bridge/byte_stream.hpp"

#include <algorithm>
#include <cstring>

namespace vey::bridge {

std::ptrdiff_t memory_stream::read(std::uint8_t* into, std::size_t size) {
    const auto count = std::min(size, m_bytes.size() - m_offset);
    if (count > 0) {
        std::memcpy(into, m_bytes.data() + m_offset, count);
    }
    m_offset += count;
    return static_cast<std::ptrdiff_t>(count);
}

} // namespace vey::bridge
