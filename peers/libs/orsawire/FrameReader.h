// FrameReader: gathers the bytes of a connection and cuts whole frames out of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace peers::orsawire {

// Bytes go in as they arrive (any split); Next gives each complete frame's payload in order. A frame that
// announces a length above the limit makes the reader broken for good: the connection must be dropped.
class FrameReader {
public:
    explicit FrameReader(std::uint32_t maxFrame) : m_maxFrame(maxFrame) {}

    void Append(const std::uint8_t* bytes, std::size_t count);
    // The next complete payload, or nothing (not yet complete, or broken).
    std::optional<std::vector<std::uint8_t>> Next();
    bool Broken() const { return m_broken; }
    // Bytes received and not yet given out.
    std::size_t Pending() const { return m_buffer.size() - m_start; }

private:
    static constexpr std::size_t kKeptCapacity = 64 * 1024;

    std::uint32_t m_maxFrame;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;
    bool m_broken = false;
};

} // namespace peers::orsawire
