#pragma once

// A raw call body read piece by piece, so that a large file can go to disk through one small
// buffer instead of being held whole in memory first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vey::bridge {

class byte_stream {
public:
    virtual ~byte_stream() = default;
    // Blocks until up to `size` bytes are in `into`: the count, 0 at the end, -1 on failure.
    // Called from one thread at a time (a worker thread); the stream may be dropped anywhere.
    virtual std::ptrdiff_t read(std::uint8_t* into, std::size_t size) = 0;
};

// A raw call body that arrives as a stream. The explicit constructor keeps braced JSON
// arguments ({{"rid", 3}}) from being read as one.
class streamed_bytes {
public:
    explicit streamed_bytes(std::shared_ptr<byte_stream> stream) : m_stream(std::move(stream)) {}
    const std::shared_ptr<byte_stream>& stream() const { return m_stream; }

private:
    std::shared_ptr<byte_stream> m_stream;
};

// A stream over bytes already in memory.
class memory_stream : public byte_stream {
public:
    explicit memory_stream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::ptrdiff_t read(std::uint8_t* into, std::size_t size) override;

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

} // namespace vey::bridge
