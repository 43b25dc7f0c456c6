#include "orsawire/FrameReader.h"

namespace peers::orsawire {

void FrameReader::Append(const std::uint8_t* bytes, std::size_t count)
{
    if (m_broken)
        return;
    // Consumed bytes are dropped before the buffer grows, so it never holds more than one frame and a bit.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > 4096 && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

std::optional<std::vector<std::uint8_t>> FrameReader::Next()
{
    if (m_broken || Pending() < 4)
        return std::nullopt;
    const std::uint8_t* head = m_buffer.data() + m_start;
    std::uint32_t length = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                           static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (length > m_maxFrame) {
        m_broken = true;
        return std::nullopt;
    }
    if (Pending() - 4 < length)
        return std::nullopt;
    std::vector<std::uint8_t> payload(head + 4, head + 4 + length);
    m_start += 4 + length;
    if (m_start == m_buffer.size()) {
        // Nothing left: a buffer that grew for a large frame gives its memory back instead of keeping it for
        // the life of the connection.
        m_start = 0;
        if (m_buffer.capacity() > kKeptCapacity)
            std::vector<std::uint8_t>().swap(m_buffer);
        else
            m_buffer.clear();
    }
    return payload;
}

} // namespace peers::orsawire
