/*
 * Binds `window.external` to the host's dispatch table. `extOffered` says whether the object
 * exists at all. `extId` maps a method name to its DISPID, and `extCall` invokes that id with the
 * elements of a script array turned into Variants. A failed call becomes a TypeError that names
 * the method and the reason, and bool, int and string results come back as script values.
 */
#include "os/browser/ScriptNatives.h"

#include <cmath>
#include <cstdio>

#include "os/kernel/Text.h"
#include "os/ui/DispatchTable.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

duk_ret_t ExtOffered(duk_context* ctx)
{
    duk_push_boolean(ctx, N::Host(ctx).ExternalOffered());
    return 1;
}

duk_ret_t ExtId(duk_context* ctx)
{
    const os::ui::DispatchTable* table = N::Host(ctx).External();
    // The id starts as DISPID_UNKNOWN, so without a table it stays unknown. The lookup's own
    // result is ignored.
    DISPID id = DISPID_UNKNOWN;
    if (table)
        (void)table->GetIdOfName(os::kernel::Utf8ToWide(ScriptString(ctx, 0)), &id);
    duk_push_int(ctx, id);
    return 1;
}

duk_ret_t ExtCall(duk_context* ctx)
{
    const os::ui::DispatchTable* table = N::Host(ctx).External();
    DISPID id = duk_get_int(ctx, 0);
    // An unknown id and a missing table both end in the same TypeError.
    const os::ui::DispatchMethod* method = table ? table->Method(id) : nullptr;
    if (!method)
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "external: no method with id %d", static_cast<int>(id));
    std::vector<os::ui::Variant> arguments;
    // Argument 1 is the script array of arguments. Each element is fetched, converted and popped
    // in order, so the stack ends where it began.
    duk_size_t count = duk_get_length(ctx, 1);
    arguments.reserve(count);
    for (duk_size_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, 1, static_cast<duk_uarridx_t>(i));
        arguments.push_back(N::ToVariant(ctx, -1));
        duk_pop(ctx);
    }
    os::ui::Variant result;
    unsigned argumentError = 0;
    // Invoke runs outside script time, since an external method may run a modal loop.
    HRESULT hr = N::OutsideScript(ctx, [&] { return table->Invoke(id, arguments, &result, &argumentError); });
    if (FAILED(hr)) {
        std::string name = os::kernel::WideToUtf8(method->name);
        // argumentError counts from zero. For example, a type mismatch at argumentError 0 reads
        // "argument 1 has the wrong type".
        std::string why = hr == DISP_E_PARAMNOTOPTIONAL ? "an argument is missing"
                          : hr == DISP_E_BADPARAMCOUNT  ? "too many arguments"
                          : hr == DISP_E_TYPEMISMATCH   ? "argument " + std::to_string(argumentError + 1) + " has the wrong type"
                          : hr == DISP_E_OVERFLOW ? "argument " + std::to_string(argumentError + 1) + " is out of range"
                                                  : "the call failed";
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        // The message takes the form "external.<name>: <reason> (0x…)", with the HRESULT as eight
        // hex digits.
        std::string message = "external." + name + ": " + why + " (" + code + ")";
        PushScriptString(ctx, message);
        // The message is passed through "%s", so a percent sign in a method name is not read as a
        // format directive.
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", duk_get_string(ctx, -1));
    }
    // Only bool, 32-bit int and string results reach script. Every other type gives undefined.
    switch (result.Type()) {
    case VT_BOOL:
        duk_push_boolean(ctx, result.AsBool());
        return 1;
    case VT_I4:
        duk_push_int(ctx, result.AsInt());
        return 1;
    case VT_BSTR:
        PushScriptString(ctx, os::kernel::WideToUtf8(result.AsString()));
        return 1;
    default:
        return 0;
    }
}

} // namespace

const duk_function_list_entry kExternalNatives[] = {
    {"extOffered", ExtOffered, 0},
    {"extId", ExtId, 1},
    {"extCall", ExtCall, 2},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
