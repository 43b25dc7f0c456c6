/*
 * Finds the service's socket, turns a message into a length-prefixed frame, and reads Message
 * fields, turning a failed lookup into zero, a fallback, an empty string or false.
 */
#include "orsawire/OrsaWire.h"

#include <cstdlib>

namespace peers::orsawire {

std::filesystem::path SocketPath()
{
    // A non-empty PANEHOST_ROOT wins; otherwise HOME=/home/u gives
    // /home/u/.panehost/run/orsa/orsa.sock, and with no HOME the path is relative to the working
    // directory.
    const char* root = std::getenv("PANEHOST_ROOT");
    std::filesystem::path folder;
    if (root && *root) {
        folder = root;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home ? home : "") / ".panehost";
    }
    return folder / "run" / "orsa" / "orsa.sock";
}

std::vector<std::uint8_t> Frame(ORSA_DATA_HANDLE message)
{
    std::uint32_t size = 0;
    // The first call only asks for the size; header and payload together must fit in kMaxFrame.
    if (ORSA_Msg_Serialize(message, nullptr, &size) != 0x20FF0000u || size > kMaxFrame - 4)
        return {};
    std::vector<std::uint8_t> frame(4 + size);
    std::uint32_t capacity = size;
    if (ORSA_Msg_Serialize(message, frame.data() + 4, &capacity) != 0x20FF0000u)
        return {};
    // The length is written little-endian, as FrameReader reads it: 300 (0x12C) becomes 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return frame;
}

std::uint32_t Message::NameId() const
{
    std::uint32_t nameId = 0;
    ORSA_Msg_GetNameID(m_handle, &nameId);
    return nameId;
}

std::uint32_t Message::UInt(std::uint32_t field, std::uint32_t fallback) const
{
    std::uint32_t value = 0;
    return ORSA_Msg_GetUInt32At(m_handle, field, 0, &value) == 0x20FF0000u ? value : fallback;
}

bool Message::HasUInt(std::uint32_t field) const
{
    std::uint32_t value = 0;
    return ORSA_Msg_GetUInt32At(m_handle, field, 0, &value) == 0x20FF0000u;
}

std::wstring Message::Text(std::uint32_t field) const
{
    // Asks for the length first, then reads with room for a terminator; an empty result cannot be
    // told apart from a failure, which HasText can do.
    std::uint32_t length = 0;
    if (ORSA_Msg_GetWStringAt(m_handle, field, 0, nullptr, 0, &length) != 0x20FF0000u)
        return {};
    std::wstring text(length + 1, L'\0');
    if (ORSA_Msg_GetWStringAt(m_handle, field, 0, text.data(), length + 1, &length) != 0x20FF0000u)
        return {};
    text.resize(length);
    return text;
}

bool Message::HasText(std::uint32_t field) const
{
    std::uint32_t length = 0;
    return ORSA_Msg_GetWStringAt(m_handle, field, 0, nullptr, 0, &length) == 0x20FF0000u;
}

} // namespace peers::orsawire
