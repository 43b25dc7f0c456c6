/*
 * Keeps named automation methods in a vector whose 1-based positions are their dispatch ids. Add
 * appends an entry and returns its id, and GetIdOfName and Method map names and ids back to
 * entries. Invoke checks the argument count and converts each argument to its declared type before
 * the handler is called.
 */
#include "os/ui/DispatchTable.h"

#include "os/HResult.h"
#include "os/kernel/Text.h"

namespace os::ui {

DISPID DispatchTable::Add(std::wstring name, std::vector<VARTYPE> parameters, VARTYPE result,
                          DispatchMethod::Handler handler)
{
    m_methods.push_back(DispatchMethod{std::move(name), std::move(parameters), result, std::move(handler)});
    // The size after the push is the new entry's 1-based position, so the first method added gets
    // id 1.
    return static_cast<DISPID>(m_methods.size());
}

HRESULT DispatchTable::GetIdOfName(std::wstring_view name, DISPID* id) const
{
    for (std::size_t i = 0; i < m_methods.size(); ++i) {
        // A linear scan, so when two methods share a name (in any case) the earliest entry wins.
        if (kernel::EqualsNoCase(m_methods[i].name, name)) {
            if (id)
                *id = static_cast<DISPID>(i + 1);
            return S_OK;
        }
    }
    if (id)
        *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

const DispatchMethod* DispatchTable::Method(DISPID id) const
{
    // Id 0, negative ids such as DISPID_UNKNOWN, and ids past the end all give null.
    if (id < 1 || static_cast<std::size_t>(id) > m_methods.size())
        return nullptr;
    return &m_methods[static_cast<std::size_t>(id) - 1];
}

HRESULT DispatchTable::Invoke(DISPID id, const std::vector<Variant>& arguments, Variant* result,
                              unsigned* argumentError) const
{
    const DispatchMethod* method = Method(id);
    if (!method || !method->handler)
        return DISP_E_MEMBERNOTFOUND;
    if (arguments.size() > method->parameters.size())
        return DISP_E_BADPARAMCOUNT;
    if (arguments.size() < method->parameters.size())
        return DISP_E_PARAMNOTOPTIONAL;
    std::vector<Variant> converted;
    converted.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        bool overflow = false;
        // A failed conversion reports the zero-based position of the argument, and no later
        // argument is tried.
        auto value = arguments[i].ChangeType(method->parameters[i], &overflow);
        if (!value) {
            if (argumentError)
                *argumentError = static_cast<unsigned>(i);
            return overflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
        converted.push_back(std::move(*value));
    }
    // The handler runs even when the caller passes no result slot; its answer is then dropped.
    Variant answer = method->handler(converted);
    if (result) {
        // An answer that does not convert to the declared result type becomes an empty Variant,
        // and the call still returns S_OK.
        auto typed = answer.ChangeType(method->result);
        *result = typed ? std::move(*typed) : Variant();
    }
    return S_OK;
}

} // namespace os::ui
