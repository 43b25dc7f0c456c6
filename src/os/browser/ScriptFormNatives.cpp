// The native calls behind the form properties of page script: live values, checkedness, selections,
// carets, the form and labels of a control, and click(), submit and reset as script starts them.
#include <algorithm>

#include "os/browser/DomNode.h"
#include "os/browser/FormControls.h"
#include "os/browser/ScriptNatives.h"
#include "os/browser/TextEditing.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

void PushId(duk_context* ctx, const DomNode* node)
{
    // -1 tells script that there is no such node.
    duk_push_int(ctx, node ? static_cast<duk_int_t>(node->Id()) : -1);
}

// The state change shows: selectors see it and the window paints again.
void Changed(duk_context* ctx, DomNode& element)
{
    N::Host(ctx).FormControlChanged(element);
}

duk_ret_t Value(duk_context* ctx)
{
    PushScriptString(ctx, FormControls::Value(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t SetValue(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    FormControls::SetValue(element, ScriptString(ctx, 1));
    Changed(ctx, element);
    return 0;
}

duk_ret_t Checked(duk_context* ctx)
{
    duk_push_boolean(ctx, FormControls::Checked(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t SetChecked(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    std::vector<DomNode*> changed;
    // SetChecked reports each node whose state it changed, which can be more than the element
    // given. Each of those nodes is redrawn and seen by selectors.
    FormControls::SetChecked(element, duk_to_boolean(ctx, 1), &changed);
    for (DomNode* node : changed)
        Changed(ctx, *node);
    return 0;
}

duk_ret_t Indeterminate(duk_context* ctx)
{
    duk_push_boolean(ctx, FormControls::Indeterminate(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t SetIndeterminate(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    FormControls::SetIndeterminate(element, duk_to_boolean(ctx, 1));
    Changed(ctx, element);
    return 0;
}

duk_ret_t Options(duk_context* ctx)
{
    PushNodeIds(ctx, FormControls::Options(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t SelectedIndex(duk_context* ctx)
{
    duk_push_int(ctx, FormControls::SelectedIndex(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t SetSelectedIndex(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    // duk_to_int turns any script value into an integer, so NaN or a non-number still gives a
    // definite index.
    FormControls::SetSelectedIndex(element, duk_to_int(ctx, 1));
    Changed(ctx, element);
    return 0;
}

duk_ret_t Selected(duk_context* ctx)
{
    duk_push_boolean(ctx, FormControls::OptionSelected(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t SetSelected(duk_context* ctx)
{
    DomNode& option = N::ElementAt(ctx, 0);
    FormControls::SetOptionSelected(option, duk_to_boolean(ctx, 1));
    // A change to an option is reported on its select when the option belongs to one, and on the
    // option itself otherwise.
    DomNode* select = FormControls::SelectOf(option);
    Changed(ctx, select ? *select : option);
    return 0;
}

duk_ret_t Form(duk_context* ctx)
{
    PushId(ctx, FormControls::FormOwner(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t Elements(duk_context* ctx)
{
    PushNodeIds(ctx, FormControls::Elements(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t Labels(duk_context* ctx)
{
    PushNodeIds(ctx, FormControls::Labels(N::ElementAt(ctx, 0)));
    return 1;
}

duk_ret_t LabeledControl(duk_context* ctx)
{
    PushId(ctx, FormControls::LabeledControl(N::ElementAt(ctx, 0)));
    return 1;
}

// The caret as script counts it (UTF-16 code units from the start of the value).
duk_ret_t Caret(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    std::string value = FormControls::Value(element);
    // FormControls keeps the caret as a byte offset into the UTF-8 value, so it is converted to
    // script units by measuring the text before it.
    std::size_t caret = FormControls::Caret(element);
    duk_push_uint(ctx, static_cast<duk_uint_t>(TextEditing::ScriptLength(std::string_view(value).substr(0, caret))));
    return 1;
}

duk_ret_t SetCaret(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    std::string value = FormControls::Value(element);
    double wanted = duk_to_number(ctx, 1);
    // The target is clamped to between 0 and the value's byte length, which is never less than its
    // length in UTF-16 units. A negative or NaN target gives 0, because the comparison with 0 is
    // false for both.
    std::size_t units = wanted > 0 ? static_cast<std::size_t>(std::min<double>(wanted, static_cast<double>(value.size()))) : 0;
    std::size_t at = 0;
    // The loop walks the value one TextEditing step at a time and stops before the step that would
    // pass the target. A target that falls inside a step rounds down to that step's start. For
    // example, with steps of 1 and 2 units and a target of 2, the count goes 1 and then 3, so the
    // caret stays after the first step.
    for (std::size_t counted = 0; at < value.size();) {
        std::size_t next = TextEditing::Next(value, at);
        counted += TextEditing::ScriptLength(std::string_view(value).substr(at, next - at));
        if (counted > units)
            break;
        at = next;
    }
    // `at` is always a step boundary in bytes, as FormControls expects.
    FormControls::SetCaret(element, at);
    Changed(ctx, element);
    return 0;
}

duk_ret_t Click(duk_context* ctx)
{
    // The host fires click together with its default actions, such as ticking a box or following a
    // link.
    N::Host(ctx).Click(N::ElementAt(ctx, 0));
    return 0;
}

// requestSubmit(): the submit event fires as for a submit button; nothing is sent.
duk_ret_t RequestSubmit(duk_context* ctx)
{
    // Argument 0 is passed on as the form.
    N::Host(ctx).SubmitForm(N::ElementAt(ctx, 0));
    return 0;
}

duk_ret_t Reset(duk_context* ctx)
{
    // The host fires the reset event. Unless it is cancelled, the form's controls go back to their
    // defaults.
    N::Host(ctx).ResetForm(N::ElementAt(ctx, 0));
    return 0;
}

} // namespace

// The names and argument counts here are what the prelude sees on its native-call object.
// "control" and "formReset" differ from the names of their functions.
const duk_function_list_entry kFormNatives[] = {
    {"value", Value, 1},
    {"setValue", SetValue, 2},
    {"checked", Checked, 1},
    {"setChecked", SetChecked, 2},
    {"indeterminate", Indeterminate, 1},
    {"setIndeterminate", SetIndeterminate, 2},
    {"options", Options, 1},
    {"selectedIndex", SelectedIndex, 1},
    {"setSelectedIndex", SetSelectedIndex, 2},
    {"selected", Selected, 1},
    {"setSelected", SetSelected, 2},
    {"form", Form, 1},
    {"elements", Elements, 1},
    {"labels", Labels, 1},
    {"control", LabeledControl, 1},
    {"caret", Caret, 1},
    {"setCaret", SetCaret, 2},
    {"click", Click, 1},
    {"requestSubmit", RequestSubmit, 1},
    {"formReset", Reset, 1},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
