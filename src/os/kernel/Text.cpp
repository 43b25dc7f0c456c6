/*
 * Converts between wide strings holding one code point per wchar_t and UTF-8 or UTF-16, turning
 * each ill-formed unit into U+FFFD. An optional flag reports whether any replacement happened.
 * DecodeUtf8At is shared by Utf8ToWide and FirstInvalidUtf8, so both agree on what is ill-formed.
 * Case-insensitive comparison and upper-casing map one code point at a time through ICU's
 * u_toupper.
 */
#include "os/kernel/Text.h"

#include <unicode/uchar.h>

namespace os::kernel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c)
{
    // Rejects the surrogates D800 to DFFF and anything above 10FFFF. A negative wchar_t cast to
    // char32_t becomes a large value and fails too.
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Expects a scalar value. For example, U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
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

// The character whose UTF-8 form starts at `i` and the number of its bytes; 0 when the bytes there are no
// well-formed UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or
// cut short by the end of the text).
size_t DecodeUtf8At(std::string_view text, size_t i, char32_t& c)
{
    unsigned char b = static_cast<unsigned char>(text[i]);
    // Lead byte classes: 0xxxxxxx has no continuation bytes, 110xxxxx has one, 1110xxxx two and
    // 11110xxx three. A continuation byte (10xxxxxx) or F8 and above gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // Fails when i + extra reaches the end, meaning the last continuation byte would lie past the
    // text.
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size()))
        return 0;
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cont = static_cast<unsigned char>(text[i + k]);
        if ((cont & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (cont & 0x3F);
    }
    // The smallest code point each length may carry. C0 80 decodes to 0, which is below 0x80, so
    // it is rejected as overlong.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Also rejects ED A0 80 (U+D800, a surrogate) and F4 90 80 80 (0x110000).
    if (c < kMinimum[extra] || !IsScalar(c))
        return 0;
    return static_cast<size_t>(extra) + 1;
}

} // namespace

std::string WideToUtf8(std::wstring_view text, bool* ok)
{
    std::string out;
    out.reserve(text.size());
    bool valid = true;
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        if (!IsScalar(c)) {
            valid = false;
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    if (ok)
        *ok = valid;
    return out;
}

std::wstring Utf8ToWide(std::string_view text, bool* ok)
{
    std::wstring out;
    out.reserve(text.size());
    bool valid = true;
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        size_t length = DecodeUtf8At(text, i, c);
        if (length == 0) {
            valid = false;
            out.push_back(static_cast<wchar_t>(kReplacement));
            // Only one byte is skipped, so decoding resynchronises. E2 82 41 gives two U+FFFD (E2
            // fails at 41, and the lone 82 fails) followed by 'A'.
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += length;
    }
    if (ok)
        *ok = valid;
    return out;
}

size_t FirstInvalidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        size_t length = DecodeUtf8At(text, i, c);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

std::u16string WideToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        // This function takes no flag, so replacements here go unreported.
        if (!IsScalar(c))
            c = kReplacement;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600 gives 0xF600; the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is
            // 0xDC00 + 0x200 = 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text, bool* ok)
{
    std::wstring out;
    out.reserve(text.size());
    bool valid = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // A pair is combined only when a high surrogate is directly followed by a low one.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out.push_back(static_cast<wchar_t>(c));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            valid = false;
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    if (ok)
        *ok = valid;
    return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Simple mapping keeps one code point per code point, so lengths must match: "ß" and "SS"
        // compare unequal.
        if (u_toupper(static_cast<UChar32>(a[i])) != u_toupper(static_cast<UChar32>(b[i])))
            return false;
    }
    return true;
}

std::wstring ToUpper(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
    return out;
}

} // namespace os::kernel
