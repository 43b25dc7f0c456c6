/*
 * Helpers shared by every native call of page script. They convert text both ways, build arrays of
 * node ids, and find the owning PageScript through the heap's allocator user data. They also look
 * up nodes by id and throw TypeErrors into script on bad ids, replace an element's children, turn
 * script values into Variants, and finalize a node's script object.
 */
#include "os/browser/ScriptNatives.h"

#include <cmath>

#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/kernel/Text.h"

namespace os::browser {

std::string ScriptString(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    // duk_safe_to_lstring converts any value and catches errors thrown during conversion. The
    // explicit length keeps embedded NUL characters.
    const char* text = duk_safe_to_lstring(ctx, index, &length);
    return std::string(text, length);
}

void PushScriptString(duk_context* ctx, const std::string& text)
{
    // Pushing with an explicit length keeps NUL characters inside the text.
    duk_push_lstring(ctx, text.data(), text.size());
}

void PushNodeIds(duk_context* ctx, const std::vector<DomNode*>& nodes)
{
    duk_idx_t array = duk_push_array(ctx);
    duk_uarridx_t index = 0;
    for (const DomNode* node : nodes) {
        duk_push_uint(ctx, node->Id());
        duk_put_prop_index(ctx, array, index++);
    }
}

PageScript& PageScriptNatives::Self(duk_context* ctx)
{
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    // The heap must be created with its PageScript as the memory functions' udata, or this cast is
    // wrong.
    return *static_cast<PageScript*>(functions.udata);
}

ScriptHost& PageScriptNatives::Host(duk_context* ctx)
{
    return Self(ctx).m_host;
}

DomDocument& PageScriptNatives::Doc(duk_context* ctx)
{
    return Host(ctx).Document();
}

DomNode& PageScriptNatives::NodeAt(duk_context* ctx, duk_idx_t index)
{
    // A non-number and an id the document does not know both lead to the TypeError.
    DomNode* node = duk_is_number(ctx, index) ? Doc(ctx).Node(duk_get_uint(ctx, index)) : nullptr;
    if (!node)
        (void)duk_type_error(ctx, "not a node of this document");
    return *node;
}

DomNode& PageScriptNatives::ElementAt(duk_context* ctx, duk_idx_t index)
{
    DomNode& node = NodeAt(ctx, index);
    if (!node.IsElement())
        (void)duk_type_error(ctx, "not an element");
    return node;
}

void PageScriptNatives::Changed(duk_context* ctx)
{
    Host(ctx).DocumentChanged();
}

void PageScriptNatives::ReplaceChildren(duk_context* ctx, DomNode& element, const std::vector<DomNode*>& fresh)
{
    // The old children are copied before they are removed, so that each can still be passed to
    // Moved once the new children are in place.
    std::vector<DomNode*> old = element.Children();
    element.RemoveAllChildren();
    for (DomNode* child : fresh)
        element.InsertBefore(child, nullptr);
    for (DomNode* child : old)
        Self(ctx).Moved(*child);
    Changed(ctx);
}

os::ui::Variant PageScriptNatives::ToVariant(duk_context* ctx, duk_idx_t index)
{
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_BOOLEAN:
        return os::ui::Variant::Bool(duk_get_boolean(ctx, index));
    case DUK_TYPE_NUMBER: {
        double value = duk_get_number(ctx, index);
        // A whole number in 32-bit range becomes an Int, so 3 gives Int 3. A number such as 2.5,
        // 3e10 or NaN becomes its script text instead.
        if (std::nearbyint(value) == value && value >= -2147483648.0 && value <= 2147483647.0)
            return os::ui::Variant::Int(static_cast<LONG>(value));
        return os::ui::Variant::String(os::kernel::Utf8ToWide(ScriptString(ctx, index)));
    }
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NULL:
    case DUK_TYPE_NONE:
        // Undefined, null and a missing argument all give an empty Variant.
        return os::ui::Variant();
    default:
        return os::ui::Variant::String(os::kernel::Utf8ToWide(ScriptString(ctx, index)));
    }
}

duk_ret_t PageScriptNatives::Finalize(duk_context* ctx)
{
    PageScript& self = Self(ctx);
    // While the engine is closing, finalizers leave nodes alone.
    if (self.m_closing)
        return 0;
    duk_get_prop_string(ctx, 0, "__id");
    // A wrapper without a non-negative numeric __id has no node to release.
    if (!duk_is_number(ctx, -1) || duk_get_number(ctx, -1) < 0)
        return 0;
    DomNode* node = Doc(ctx).Node(duk_get_uint(ctx, -1));
    // The node is only released when its current script object is this very object, so a node that
    // has since gained another wrapper keeps it. m_collect marks that a removed subtree may need
    // freeing.
    if (node && node->ScriptObject() == duk_get_heapptr(ctx, 0)) {
        node->SetScriptObject(nullptr);
        self.m_collect = true;
    }
    return 0;
}

} // namespace os::browser
