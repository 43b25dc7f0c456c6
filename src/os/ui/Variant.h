// Variant: an automation value as page script and native methods exchange it (empty, BSTR, I4 or BOOL),
// with the automation type codes and the conversions between them.
#pragma once

#include <optional>
#include <string>

#include "os/Win32Types.h"

using VARTYPE = unsigned short;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;

namespace os::ui {

// A value type: copies are independent. Strings are wide text (a BSTR's content).
class Variant {
public:
    Variant() = default;
    static Variant String(std::wstring value);
    static Variant Int(LONG value);
    static Variant Bool(bool value);

    VARTYPE Type() const { return m_type; }
    // The value as stored; meaningful for the matching type only (empty text, 0, false otherwise).
    const std::wstring& AsString() const { return m_string; }
    LONG AsInt() const { return m_int; }
    bool AsBool() const { return m_int != 0; }

    // The value converted as automation converts arguments: to I4 from decimal text (surrounding blanks
    // allowed) and from BOOL (true is -1); to BOOL from a number (non-zero is true) or from the text "true"
    // or "false" in any case or a decimal number; to BSTR from I4 in decimal and from BOOL as "-1" or "0";
    // from empty to 0, false or empty text. Null when the value does not convert; `overflow` tells a
    // number too large for I4 from text that is not a number.
    std::optional<Variant> ChangeType(VARTYPE type, bool* overflow = nullptr) const;

    bool operator==(const Variant& other) const = default;

private:
    VARTYPE m_type = VT_EMPTY;
    LONG m_int = 0;
    std::wstring m_string;
};

} // namespace os::ui
