// DispatchTable: a table of named methods that script calls through an automation object (what a page
// sees as `window.external`), looked up by name without regard to case and called with automation values.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/ui/Variant.h"

using DISPID = LONG;
inline constexpr DISPID DISPID_UNKNOWN = -1;

// Automation failures (HRESULT values).
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);

namespace os::ui {

// A method receives its arguments converted to its parameter types, in the order the script wrote them,
// and returns its result (converted to the declared result type; VT_EMPTY declares no result).
struct DispatchMethod {
    using Handler = std::function<Variant(const std::vector<Variant>& arguments)>;

    std::wstring name;
    std::vector<VARTYPE> parameters;
    VARTYPE result = VT_EMPTY;
    Handler handler;
};

// A method's dispatch id is its position in the table counted from 1, so a table is filled once, in its
// documented order, and then only read; reading needs no lock.
class DispatchTable {
public:
    // Appends a method and returns its id.
    DISPID Add(std::wstring name, std::vector<VARTYPE> parameters, VARTYPE result, DispatchMethod::Handler handler);

    // S_OK with the id of the first method of that name (compared without regard to case), or
    // DISP_E_UNKNOWNNAME with DISPID_UNKNOWN.
    HRESULT GetIdOfName(std::wstring_view name, DISPID* id) const;
    // Calls a method. DISP_E_MEMBERNOTFOUND for an unknown id; DISP_E_BADPARAMCOUNT for too many arguments,
    // DISP_E_PARAMNOTOPTIONAL for too few; DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW when an argument does not
    // convert, with its position in `argumentError`. The method is not called on any of these.
    HRESULT Invoke(DISPID id, const std::vector<Variant>& arguments, Variant* result,
                   unsigned* argumentError = nullptr) const;

    std::size_t Count() const { return m_methods.size(); }
    // The method of an id, or null.
    const DispatchMethod* Method(DISPID id) const;

private:
    std::vector<DispatchMethod> m_methods;
};

} // namespace os::ui
