/*
 * Turns a message into the PBUF byte form and back. Encode writes the magic and the version byte,
 * and then EncodeMessage walks the fields in map order (ascending field ID), recursing into nested
 * messages and counting depth from 1. Decode checks the header and runs DecodeMessage over a
 * Reader that consumes a string_view from the front. It refuses the result unless every byte was
 * used. In both directions, a message deeper than kMaxDepth fails the whole operation.
 */
#include "MessageCodec.h"

#include "UniText.h"

namespace parcelbuf {

namespace {

constexpr std::string_view kMagic = "PBUF";
constexpr std::uint8_t kVersion = 1;

enum Type : std::uint8_t { kUInt32 = 1, kInt32 = 2, kWString = 3, kMessage = 4 };

// Writes the low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool EncodeMessage(const Message& message, std::string& out, int depth)
{
    // The top message is depth 1, so a chain of 64 nested messages is written, and a 65th makes
    // the whole Encode fail.
    if (depth > MessageCodec::kMaxDepth)
        return false;
    PutU32(out, message.nameId);
    PutU32(out, static_cast<std::uint32_t>(message.fields.size()));
    for (const auto& [fieldId, items] : message.fields) {
        PutU32(out, fieldId);
        PutU32(out, static_cast<std::uint32_t>(items.size()));
        for (const Item& item : items) {
            if (const auto* u = std::get_if<std::uint32_t>(&item)) {
                out.push_back(static_cast<char>(kUInt32));
                PutU32(out, *u);
            } else if (const auto* i = std::get_if<std::int32_t>(&item)) {
                out.push_back(static_cast<char>(kInt32));
                PutU32(out, static_cast<std::uint32_t>(*i));
            } else if (const auto* text = std::get_if<std::wstring>(&item)) {
                out.push_back(static_cast<char>(kWString));
                // The stored length is the UTF-8 byte count, not the number of wide characters.
                std::string utf8 = peers::unitext::WideToUtf8(*text);
                PutU32(out, static_cast<std::uint32_t>(utf8.size()));
                out += utf8;
            } else {
                out.push_back(static_cast<char>(kMessage));
                if (!EncodeMessage(*std::get<std::shared_ptr<Message>>(item), out, depth + 1))
                    return false;
            }
        }
    }
    return true;
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    bool U8(std::uint8_t& value)
    {
        if (m_bytes.size() < 1)
            return false;
        value = static_cast<std::uint8_t>(m_bytes[0]);
        m_bytes.remove_prefix(1);
        return true;
    }
    bool U32(std::uint32_t& value)
    {
        if (m_bytes.size() < 4)
            return false;
        value = 0;
        // Builds the value from the highest byte down, so the bytes 04 03 02 01 read back as
        // 0x01020304, matching PutU32.
        for (int k = 3; k >= 0; --k)
            value = (value << 8) | static_cast<std::uint8_t>(m_bytes[k]);
        m_bytes.remove_prefix(4);
        return true;
    }
    bool Bytes(std::uint32_t length, std::string_view& out)
    {
        // The length comes from the input, so it is checked against what is left before anything
        // is taken.
        if (m_bytes.size() < length)
            return false;
        out = m_bytes.substr(0, length);
        m_bytes.remove_prefix(length);
        return true;
    }
    size_t Left() const { return m_bytes.size(); }

private:
    std::string_view m_bytes;
};

// Each field takes at least 8 bytes and each value at least 5, which bounds the counts a message may claim.
constexpr size_t kMinFieldBytes = 8;
constexpr size_t kMinItemBytes = 5;

std::shared_ptr<Message> DecodeMessage(Reader& in, int depth)
{
    if (depth > MessageCodec::kMaxDepth)
        return nullptr;
    auto message = std::make_shared<Message>();
    std::uint32_t fieldCount = 0;
    // With 40 bytes left after the name ID and the count, at most 5 fields may be claimed; a count
    // of 1000 is refused before any field is read.
    if (!in.U32(message->nameId) || !in.U32(fieldCount) || fieldCount > in.Left() / kMinFieldBytes)
        return nullptr;
    for (std::uint32_t f = 0; f < fieldCount; ++f) {
        std::uint32_t fieldId = 0;
        std::uint32_t itemCount = 0;
        // The same bound applies to values: with 12 bytes left, at most 2 values fit, so the
        // reserve below stays within what the input could describe.
        if (!in.U32(fieldId) || !in.U32(itemCount) || itemCount > in.Left() / kMinItemBytes)
            return nullptr;
        // try_emplace detects a repeated field ID, which EncodeMessage does not produce because it
        // writes from a map.
        auto [slot, added] = message->fields.try_emplace(fieldId);
        if (!added)
            return nullptr; // a field is written once
        auto& items = slot->second;
        items.reserve(itemCount);
        for (std::uint32_t i = 0; i < itemCount; ++i) {
            std::uint8_t type = 0;
            if (!in.U8(type))
                return nullptr;
            std::uint32_t number = 0;
            switch (type) {
            case kUInt32:
                if (!in.U32(number))
                    return nullptr;
                items.emplace_back(number);
                break;
            case kInt32:
                if (!in.U32(number))
                    return nullptr;
                // The four bytes are kept and reinterpreted, so -1 travels as 0xFFFFFFFF and comes
                // back as -1.
                items.emplace_back(static_cast<std::int32_t>(number));
                break;
            case kWString: {
                std::string_view utf8;
                bool valid = false;
                if (!in.U32(number) || !in.Bytes(number, utf8))
                    return nullptr;
                // Bytes that are not valid UTF-8 reject the whole message rather than being
                // replaced.
                std::wstring text = peers::unitext::Utf8ToWide(utf8, &valid);
                if (!valid)
                    return nullptr;
                items.emplace_back(std::move(text));
                break;
            }
            case kMessage: {
                auto nested = DecodeMessage(in, depth + 1);
                if (!nested)
                    return nullptr;
                items.emplace_back(std::move(nested));
                break;
            }
            // A value of unknown type has no known size, so it cannot be skipped and decoding
            // stops.
            default:
                return nullptr;
            }
        }
    }
    return message;
}

} // namespace

bool MessageCodec::Encode(const Message& message, std::string& out)
{
    out.assign(kMagic);
    out.push_back(static_cast<char>(kVersion));
    return EncodeMessage(message, out, 1);
}

std::shared_ptr<Message> MessageCodec::Decode(std::string_view bytes)
{
    // The input needs at least the four magic bytes and the version byte, and any version other
    // than 1 is refused.
    if (bytes.size() < kMagic.size() + 1 || bytes.substr(0, kMagic.size()) != kMagic ||
        static_cast<std::uint8_t>(bytes[kMagic.size()]) != kVersion)
        return nullptr;
    Reader in(bytes.substr(kMagic.size() + 1));
    auto message = DecodeMessage(in, 1);
    // Bytes left over mean the input was not one message.
    return message && in.Left() == 0 ? message : nullptr;
}

} // namespace parcelbuf
