/*
 * Converts registry value data between the caller's wchar_t buffer and the stored form. Non-text
 * types pass through unchanged. Text is rewritten as UTF-16LE, with characters above U+FFFF split
 * into surrogate pairs on the way in and paired back on the way out. Decode and CallerSize share
 * one walk over the stored units, so the size CallerSize reports always matches what Decode
 * builds.
 */
#include "os/registry/ValueCodec.h"

#include <cstring>

namespace os::registry {

namespace {

// Reads the index-th 16-bit unit as little-endian, so the result does not depend on host byte
// order. The caller keeps 2*index+1 inside the view.
char16_t UnitAt(std::string_view stored, size_t index)
{
    auto low = static_cast<unsigned char>(stored[2 * index]);
    auto high = static_cast<unsigned char>(stored[2 * index + 1]);
    return static_cast<char16_t>(low | (high << 8));
}

void AppendUnit(std::string& out, char16_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

// Walks stored UTF-16LE text and calls `emit` with each character, pairing surrogates where they pair.
template <typename Emit>
void ForEachCharacter(std::string_view stored, Emit emit)
{
    size_t units = stored.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        char16_t unit = UnitAt(stored, i);
        // A high surrogate in the last position, or one followed by anything but a low surrogate,
        // falls through and is emitted alone. Example: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            char16_t next = UnitAt(stored, i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                emit(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        emit(static_cast<char32_t>(unit));
    }
}

} // namespace

LSTATUS ValueCodec::Encode(DWORD type, const BYTE* data, DWORD size, std::string& stored)
{
    stored.clear();
    if (size > 0 && !data)
        return ERROR_INVALID_PARAMETER;
    if (!IsText(type)) {
        stored.assign(reinterpret_cast<const char*>(data), size);
        return ERROR_SUCCESS;
    }
    // Only whole units are accepted; with a 4-byte wchar_t, a size of 6 is refused.
    if (size % sizeof(wchar_t) != 0)
        return ERROR_INVALID_PARAMETER;
    stored.reserve(size / 2);
    for (size_t offset = 0; offset < size; offset += sizeof(wchar_t)) {
        // The caller's buffer need not be aligned for wchar_t (it is often a BYTE array).
        wchar_t unit;
        std::memcpy(&unit, data + offset, sizeof unit);
        auto c = static_cast<char32_t>(unit);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return ERROR_INVALID_PARAMETER;
        if (c < 0x10000) {
            AppendUnit(stored, static_cast<char16_t>(c));
            continue;
        }
        // Example: U+1F600 minus 0x10000 is 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low
        // 0xDC00 + 0x200 = 0xDE00.
        c -= 0x10000;
        AppendUnit(stored, static_cast<char16_t>(0xD800 + (c >> 10)));
        AppendUnit(stored, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    return ERROR_SUCCESS;
}

std::string ValueCodec::Decode(DWORD type, std::string_view stored)
{
    if (!IsText(type))
        return std::string(stored);
    std::string out;
    out.reserve(stored.size() * 2);
    ForEachCharacter(stored, [&out](char32_t c) {
        auto unit = static_cast<wchar_t>(c);
        char bytes[sizeof unit];
        std::memcpy(bytes, &unit, sizeof unit);
        out.append(bytes, sizeof bytes);
    });
    return out;
}

DWORD ValueCodec::CallerSize(DWORD type, std::string_view stored)
{
    if (!IsText(type))
        return static_cast<DWORD>(stored.size());
    DWORD characters = 0;
    ForEachCharacter(stored, [&characters](char32_t) { ++characters; });
    return characters * static_cast<DWORD>(sizeof(wchar_t));
}

} // namespace os::registry
