/*
 * Turns one frame payload into a checked Request, and pulls payloads one at a time from the
 * FrameReader that Append fills. Decode bounds the length, parses the bytes into a wire message,
 * then reads only the fields that message's operation needs. It refuses unknown operations,
 * missing fields and over-long text. Next decodes each complete frame in turn and latches the
 * decoder into the failed state on the first payload that does not decode.
 */
#include "RequestDecoder.h"

namespace orsa {

namespace wire = peers::orsawire;

namespace {

constexpr std::uint32_t kSuccess = 0x20FF0000u;
constexpr std::size_t kMaxText = 4096; // names and identifiers; longer is not a request of ours

// Fails when HasText reports no text for the field, or when the text is longer than 4096
// characters; in that last case the text is already assigned, but the caller then drops the whole
// request.
bool Text(const wire::Message& message, std::uint32_t field, std::wstring& text)
{
    if (!message.HasText(field))
        return false;
    text = message.Text(field);
    return text.size() <= kMaxText;
}

} // namespace

std::optional<Request> RequestDecoder::Decode(const std::uint8_t* bytes, std::size_t count)
{
    // The frame limit is checked before count is narrowed to 32 bits for the parser.
    if (count > wire::kMaxFrame)
        return std::nullopt;
    wire::Message message;
    if (ORSA_Msg_Parse(bytes, static_cast<std::uint32_t>(count), message.Receive()) != kSuccess)
        return std::nullopt;
    Request request;
    request.operation = message.NameId();
    switch (request.operation) {
    case wire::kRegister:
        if (!Text(message, wire::kFieldProductName, request.productName) || !message.HasUInt(wire::kFieldProductId))
            return std::nullopt;
        request.productId = message.UInt(wire::kFieldProductId);
        return request;
    case wire::kLogOff:
    case wire::kCreateContext:
        if (!Text(message, wire::kFieldRegistrationId, request.registrationId))
            return std::nullopt;
        return request;
    case wire::kDestroyContext:
        if (!Text(message, wire::kFieldContextId, request.contextId))
            return std::nullopt;
        return request;
    case wire::kExecute: {
        if (!Text(message, wire::kFieldContextId, request.contextId) ||
            !Text(message, wire::kFieldTrackingId, request.trackingId) || !message.HasUInt(wire::kFieldCommand) ||
            !message.HasUInt(wire::kFieldEnvelopeName))
            return std::nullopt;
        request.command = message.UInt(wire::kFieldCommand);
        std::uint32_t envelopeName = message.UInt(wire::kFieldEnvelopeName);
        // The envelope is a nested message read at index 0 of the entry whose id came from the
        // envelope-name field; if it cannot be read, the whole request is refused.
        if (ORSA_Msg_GetDataAt(message.Get(), envelopeName, 0, request.envelope.Receive()) != kSuccess)
            return std::nullopt;
        return request;
    }
    case wire::kPing:
        return request;
    default:
        return std::nullopt;
    }
}

std::optional<Request> RequestDecoder::Next()
{
    if (Failed())
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> payload = m_frames.Next();
    if (!payload)
        return std::nullopt;
    std::optional<Request> request = Decode(payload->data(), payload->size());
    // m_failed is set only here and never cleared, so every later call returns nothing even if
    // good frames follow.
    if (!request)
        m_failed = true;
    return request;
}

} // namespace orsa
