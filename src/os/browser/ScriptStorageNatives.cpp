/*
 * Native calls behind page-script local storage, each forwarding to the StorageArea the host gives
 * for the document. Every call first goes through Area, which throws a script error when the host
 * has no area, so no call reaches a missing one.
 */
#include "os/browser/ScriptNatives.h"

#include "os/browser/StorageArea.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

StorageArea& Area(duk_context* ctx)
{
    StorageArea* area = N::Host(ctx).LocalStorage();
    // duk_error throws and does not return, so the dereference below only runs with an area.
    if (!area)
        (void)duk_error(ctx, DUK_ERR_ERROR, "SecurityError: this document has no storage");
    return *area;
}

duk_ret_t StorageGet(duk_context* ctx)
{
    auto value = Area(ctx).Get(ScriptString(ctx, 0));
    if (!value)
        return 0;
    PushScriptString(ctx, *value);
    return 1;
}

// False when the quota would be passed (the runtime throws the error a browser throws).
duk_ret_t StorageSet(duk_context* ctx)
{
    StorageArea& area = Area(ctx);
    // A value larger than the whole quota is refused before it is copied.
    duk_size_t length = 0;
    if (duk_is_string(ctx, 1))
        (void)duk_get_lstring(ctx, 1, &length);
    // && short-circuits, so a string value longer than the quota is refused without calling Set. A
    // non-string value leaves length 0 and is judged by Set after conversion.
    bool stored = length <= StorageArea::kQuotaBytes && area.Set(ScriptString(ctx, 0), ScriptString(ctx, 1));
    duk_push_boolean(ctx, stored);
    return 1;
}

duk_ret_t StorageRemove(duk_context* ctx)
{
    Area(ctx).Remove(ScriptString(ctx, 0));
    return 0;
}

duk_ret_t StorageClear(duk_context* ctx)
{
    Area(ctx).Clear();
    return 0;
}

duk_ret_t StorageKey(duk_context* ctx)
{
    double index = duk_to_number(ctx, 0);
    // The negated test also refuses NaN, and values at or above 2^32 are refused too. So -1 or NaN
    // give undefined, and 2.7 reads key 2 after truncation.
    if (!(index >= 0) || index >= 4294967296.0)
        return 0;
    auto key = Area(ctx).Key(static_cast<std::size_t>(index));
    if (!key)
        return 0;
    PushScriptString(ctx, *key);
    return 1;
}

duk_ret_t StorageLength(duk_context* ctx)
{
    duk_push_number(ctx, static_cast<double>(Area(ctx).Length()));
    return 1;
}

duk_ret_t StorageKeys(duk_context* ctx)
{
    std::vector<std::string> keys = Area(ctx).Keys();
    duk_idx_t array = duk_push_array(ctx);
    for (duk_uarridx_t i = 0; i < keys.size(); ++i) {
        PushScriptString(ctx, keys[i]);
        duk_put_prop_index(ctx, array, i);
    }
    return 1;
}

} // namespace

const duk_function_list_entry kStorageNatives[] = {
    {"storageGet", StorageGet, 1},
    {"storageSet", StorageSet, 2},
    {"storageRemove", StorageRemove, 1},
    {"storageClear", StorageClear, 0},
    {"storageKey", StorageKey, 1},
    {"storageLength", StorageLength, 0},
    {"storageKeys", StorageKeys, 0},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
