#include "os/browser/ScriptNatives.h"

#include <algorithm>
#include <cctype>

#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

duk_ret_t CreateFragment(duk_context* ctx)
{
    duk_push_uint(ctx, N::Doc(ctx).CreateFragment()->Id());
    return 1;
}

// insertAdjacentHTML: the markup is read as the content of the element that receives it (the element
// itself, or its parent for the places beside it) and put in place; nodes that cannot be put there (the tree
// would grow too deep) are dropped.
duk_ret_t AdjacentHtml(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    std::string where = ScriptString(ctx, 1);
    for (char& c : where)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool beside = where == "beforebegin" || where == "afterend";
    if (!beside && where != "afterbegin" && where != "beforeend")
        return duk_error(ctx, DUK_ERR_SYNTAX_ERROR, "SyntaxError: '%s' is not one of beforebegin, afterbegin, beforeend, afterend",
                         where.c_str());
    DomNode* parent = beside ? element.Parent() : &element;
    if (!parent || (beside && !parent->IsElement()))
        return duk_error(ctx, DUK_ERR_ERROR, "NoModificationAllowedError: the element has no parent element");
    DomNode* before = nullptr;
    if (where == "beforebegin") {
        before = &element;
    } else if (where == "afterbegin") {
        before = element.Children().empty() ? nullptr : element.Children().front();
    } else if (where == "afterend") {
        const auto& siblings = parent->Children();
        auto at = std::find(siblings.begin(), siblings.end(), &element);
        before = at != siblings.end() && at + 1 != siblings.end() ? *(at + 1) : nullptr;
    }
    DomDocument& document = N::Doc(ctx);
    for (DomNode* node : document.ParseFragment(ScriptString(ctx, 2), *parent)) {
        if (!parent->InsertBefore(node, before))
            document.FreeIfUnused(node);
    }
    N::Changed(ctx);
    return 0;
}

// The names of an element's attributes, in order (what dataset lists).
duk_ret_t AttrNames(duk_context* ctx)
{
    const DomNode& element = N::ElementAt(ctx, 0);
    duk_idx_t array = duk_push_array(ctx);
    duk_uarridx_t index = 0;
    for (const auto& attribute : element.GetAttributes()) {
        PushScriptString(ctx, attribute.first);
        duk_put_prop_index(ctx, array, index++);
    }
    return 1;
}

} // namespace

const duk_function_list_entry kMarkupNatives[] = {
    {"createFragment", CreateFragment, 0},
    {"adjacentHtml", AdjacentHtml, 3},
    {"attrNames", AttrNames, 1},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
