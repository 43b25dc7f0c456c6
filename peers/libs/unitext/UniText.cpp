/*
 * Converts text among UTF-8, UTF-16 and wide strings, treating each wchar_t as one code point.
 * Every conversion decodes one code point at a time and encodes the result. Anything that is not a
 * Unicode scalar value is replaced by U+FFFD and clears the validity flag. UTF-8 to UTF-16 goes
 * through the wide form.
 */
#include "UniText.h"

#include <cstdint>

namespace peers::unitext {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c)
{
    // Scalar values are code points up to 0x10FFFF that lie outside the surrogate range 0xD800 to
    // 0xDFFF.
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Picks 1 to 4 bytes by magnitude; U+00E9, for instance, gives 0xC0|0x03 = 0xC3 and 0x80|0x29
    // = 0xA9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text, bool* ok)
{
    bool valid = true;
    std::string out;
    // The size reserved assumes one byte per code unit; longer encodings make the string grow past
    // it.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one forms one code point: 0xD83D, 0xDE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form.
            c = kReplacement;
            valid = false;
        }
        AppendUtf8(out, c);
    }
    if (ok)
        *ok = valid;
    return out;
}

std::string WideToUtf8(std::wstring_view text, bool* ok)
{
    bool valid = true;
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        // A wide value above 0x10FFFF or inside the surrogate range has no UTF-8 form and is
        // replaced.
        if (!IsScalar(c)) {
            c = kReplacement;
            valid = false;
        }
        AppendUtf8(out, c);
    }
    if (ok)
        *ok = valid;
    return out;
}

std::wstring Utf8ToWide(std::string_view text, bool* ok)
{
    bool valid = true;
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<std::uint8_t>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        // The lead byte sets how many continuation bytes follow and the smallest code point that
        // length may carry.
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            minimum = 0x10000;
        } else {
            // A byte that cannot start a sequence, such as a stray continuation byte, is replaced
            // on its own, and decoding resumes at the next byte.
            out.push_back(static_cast<wchar_t>(kReplacement));
            valid = false;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<std::uint8_t>(text[j]) & 0xC0) != 0x80) {
                good = false;
                break;
            }
            // Each continuation byte adds six bits. For 0xE2 0x82 0xAC the value goes 0x02, then
            // 0x82, then 0x20AC; that is at least 0x800, so it is kept.
            c = (c << 6) | (static_cast<std::uint8_t>(text[j]) & 0x3F);
        }
        // Overlong forms and encoded surrogates are refused like any other malformed sequence.
        if (!good || c < minimum || !IsScalar(c)) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            valid = false;
            // The bytes read so far are dropped; a byte that broke the sequence starts the next one.
            i = j;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i = j;
    }
    if (ok)
        *ok = valid;
    return out;
}

std::u16string WideToUtf16(std::wstring_view text, bool* ok)
{
    bool valid = true;
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        if (!IsScalar(c)) {
            c = kReplacement;
            valid = false;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            // Splits a code point above 0xFFFF into a pair: 0x1F600 less 0x10000 is 0xF600, which
            // gives 0xD83D and 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    if (ok)
        *ok = valid;
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text, bool* ok)
{
    bool valid = true;
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
            valid = false;
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    if (ok)
        *ok = valid;
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text, bool* ok)
{
    bool valid = true;
    // The wide text from Utf8ToWide holds only scalars or U+FFFD, so the flag from that first step
    // alone tells whether the input was valid.
    std::u16string out = WideToUtf16(Utf8ToWide(text, &valid));
    if (ok)
        *ok = valid;
    return out;
}

} // namespace peers::unitext
