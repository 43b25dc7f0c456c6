/*
 * Converts Variant values between the four automation types it holds. Each factory sets the type
 * tag and the one field that type uses. ChangeType picks a conversion first by target type and
 * then by source type, reading text through the trimming, bounded decimal parser above it.
 */
#include "os/ui/Variant.h"

#include <cwctype>

#include "os/kernel/Text.h"

namespace os::ui {

namespace {

std::wstring_view Trimmed(std::wstring_view text)
{
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Decimal text with an optional sign; nullopt when it is not a number or does not fit.
std::optional<LONG> ParseDecimal(std::wstring_view text, bool* overflow)
{
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Digits accumulate in a wider type and stop once past 2147483648, a magnitude that fits only
    // when negated: "-2147483648" passes, while "2147483648" passes the loop but fails the check
    // below. Both size failures set overflow. A sign with nothing after it, or a blank after the
    // sign, yields nullopt with overflow left false.
    long long value = 0;
    for (wchar_t ch : text) {
        if (ch < L'0' || ch > L'9')
            return std::nullopt;
        value = value * 10 + (ch - L'0');
        if (value > 0x80000000LL) {
            if (overflow)
                *overflow = true;
            return std::nullopt;
        }
    }
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFFLL) {
        if (overflow)
            *overflow = true;
        return std::nullopt;
    }
    return static_cast<LONG>(value);
}

} // namespace

Variant Variant::String(std::wstring value)
{
    Variant variant;
    variant.m_type = VT_BSTR;
    variant.m_string = std::move(value);
    return variant;
}

Variant Variant::Int(LONG value)
{
    Variant variant;
    variant.m_type = VT_I4;
    variant.m_int = value;
    return variant;
}

Variant Variant::Bool(bool value)
{
    Variant variant;
    variant.m_type = VT_BOOL;
    // True is stored as -1, so converting it to I4 gives -1 and to text gives "-1".
    variant.m_int = value ? -1 : 0;
    return variant;
}

std::optional<Variant> Variant::ChangeType(VARTYPE type, bool* overflow) const
{
    // Cleared first, so a caller can tell text that is not a number (false) from a number too
    // large (true) after a null result.
    if (overflow)
        *overflow = false;
    if (type == m_type)
        return *this;
    switch (type) {
    case VT_EMPTY: return Variant();
    case VT_BSTR:
        if (m_type == VT_EMPTY)
            return String(L"");
        return String(std::to_wstring(m_int));
    case VT_I4:
        if (m_type == VT_BSTR) {
            auto value = ParseDecimal(m_string, overflow);
            return value ? std::optional<Variant>(Int(*value)) : std::nullopt;
        }
        return Int(m_int);
    case VT_BOOL:
        if (m_type == VT_BSTR) {
            std::wstring_view text = Trimmed(m_string);
            if (kernel::EqualsNoCase(text, L"true"))
                return Bool(true);
            if (kernel::EqualsNoCase(text, L"false"))
                return Bool(false);
            auto value = ParseDecimal(text, overflow);
            return value ? std::optional<Variant>(Bool(*value != 0)) : std::nullopt;
        }
        return Bool(m_int != 0);
    default: return std::nullopt;
    }
}

} // namespace os::ui
