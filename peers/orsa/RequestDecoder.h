// RequestDecoder: turns the bytes a client sends into the requests the service serves.
#pragma once

#include "orsawire/FrameReader.h"
#include "orsawire/OrsaWire.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orsa {

// One request, checked: the operation is known and every field it needs is present with its type.
struct Request {
    std::uint32_t operation = 0;
    std::wstring productName;
    std::uint32_t productId = 0;
    std::wstring registrationId;
    std::wstring contextId;
    std::uint32_t command = 0;
    std::wstring trackingId;
    peers::orsawire::Message envelope; // kExecute only
};

// Fed the bytes of one connection as they come. Next gives the next request; a frame that is not a message, a
// message that is not a request, or a length above the limit makes the decoder Failed, and the connection is
// dropped (nothing after a bad frame can be trusted to start a frame).
class RequestDecoder {
public:
    RequestDecoder() : m_frames(peers::orsawire::kMaxFrame) {}

    void Append(const std::uint8_t* bytes, std::size_t count) { m_frames.Append(bytes, count); }
    std::optional<Request> Next();
    bool Failed() const { return m_failed || m_frames.Broken(); }
    // Bytes received and not yet taken out as requests.
    std::size_t PendingInput() const { return m_frames.Pending(); }

    // One payload (a frame's content) as a request, or nothing.
    static std::optional<Request> Decode(const std::uint8_t* bytes, std::size_t count);

private:
    peers::orsawire::FrameReader m_frames;
    bool m_failed = false;
};

} // namespace orsa
