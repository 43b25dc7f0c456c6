// OrsaWire: the conversation between the client library and the platform service: one request, one answer,
// each a parcelbuf message (ORSA_Msg_Serialize bytes) in a frame of a 4-byte little-endian length.
#pragma once

#include "orsa/parcelbuf.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace peers::orsawire {

// Requests: a message whose name ID names the operation. Answers carry the request's name ID | kAnswerBit.
enum Operation : std::uint32_t {
    kRegister = 0x7A01,      // kFieldProductName, kFieldProductId -> kFieldRegistrationId
    kLogOff = 0x7A02,        // kFieldRegistrationId
    kCreateContext = 0x7A03, // kFieldRegistrationId -> kFieldContextId, kFieldSessionId
    kDestroyContext = 0x7A04,// kFieldContextId
    kExecute = 0x7A05,       // kFieldContextId, kFieldCommand, kFieldTrackingId, kFieldEnvelopeName + envelope
                             //   -> kFieldEnvelopeName + answer envelope
    kPing = 0x7A06,          // nothing -> nothing: a round trip through the service
};
inline constexpr std::uint32_t kAnswerBit = 0x8000;

enum Field : std::uint32_t {
    kFieldStatus = 0x7B00, // every answer: the ORSA status of the operation
    kFieldProductName = 0x7B01,
    kFieldProductId = 0x7B02,
    kFieldRegistrationId = 0x7B03,
    kFieldContextId = 0x7B04,
    kFieldSessionId = 0x7B05,
    kFieldCommand = 0x7B06,
    kFieldTrackingId = 0x7B07,
    kFieldEnvelopeName = 0x7B08, // the name ID under which the (answer) envelope is stored
};

// A frame longer than this is not a message of this conversation: the connection is dropped.
inline constexpr std::uint32_t kMaxFrame = 4u << 20;

// <host root>/run/orsa/orsa.sock; the folder is made readable by its owner only.
std::filesystem::path SocketPath();

// The frame of a message: its length and its serialised bytes. Empty on failure.
std::vector<std::uint8_t> Frame(ORSA_DATA_HANDLE message);

// Owns a data handle of the message library.
class Message {
public:
    Message() = default;
    explicit Message(std::uint32_t nameId) { ORSA_Msg_CreateDataHandle(nameId, &m_handle); }
    ~Message() { ORSA_Msg_DestroyDataHandle(&m_handle); }
    Message(Message&& other) noexcept : m_handle(other.m_handle) { other.m_handle = {}; }
    Message& operator=(Message&& other) noexcept
    {
        if (this != &other) {
            ORSA_Msg_DestroyDataHandle(&m_handle);
            m_handle = other.m_handle;
            other.m_handle = {};
        }
        return *this;
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    ORSA_DATA_HANDLE Get() const { return m_handle; }
    ORSA_DATA_HANDLE* Receive()
    {
        ORSA_Msg_DestroyDataHandle(&m_handle);
        return &m_handle;
    }
    // Gives up ownership.
    ORSA_DATA_HANDLE Release()
    {
        ORSA_DATA_HANDLE handle = m_handle;
        m_handle = {};
        return handle;
    }
    bool Valid() const { return m_handle.message != 0; }

    std::uint32_t NameId() const;
    // Reads that fail leave the default.
    std::uint32_t UInt(std::uint32_t field, std::uint32_t fallback = 0) const;
    bool HasUInt(std::uint32_t field) const;
    std::wstring Text(std::uint32_t field) const;
    bool HasText(std::uint32_t field) const;
    void PutUInt(std::uint32_t field, std::uint32_t value) { ORSA_Msg_PutUInt32(m_handle, field, value); }
    void PutText(std::uint32_t field, const std::wstring& text)
    {
        ORSA_Msg_PutWString(m_handle, field, text.c_str(), static_cast<std::uint32_t>(text.size()));
    }

private:
    ORSA_DATA_HANDLE m_handle{};
};

} // namespace peers::orsawire
