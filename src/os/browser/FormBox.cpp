/*
 * Gives the litehtml box of a form element its form state and centres a button's content.
 * ResetStyle restyles through ElementBox and then sets the form pseudo-classes from the element's
 * DomNode, so selectors matched afterwards see them. render lays the box out as usual and then,
 * for a button with content, moves every child box down by half of the spare height.
 */
#include "os/browser/FormBox.h"

#include <algorithm>

#include "os/browser/DomNode.h"
#include "os/browser/FormControls.h"

namespace os::browser {

namespace {

// The tags whose form state is mirrored in pseudo-classes; any other element keeps the
// pseudo-classes it has.
bool IsFormElement(const std::string& tag)
{
    return tag == "input" || tag == "select" || tag == "textarea" || tag == "button" || tag == "fieldset" ||
           tag == "optgroup" || tag == "option";
}

} // namespace

void FormBox::ResetStyle()
{
    ElementBox::ResetStyle();
    SyncFormStates();
}

bool FormBox::HasPseudoClass(const char* name) const
{
    // Compares each of the element's current pseudo-class names with `name`.
    return std::find(m_pseudo_classes.begin(), m_pseudo_classes.end(), name) != m_pseudo_classes.end();
}

void FormBox::SyncFormStates()
{
    DomNode* node = Node();
    if (!node || !IsFormElement(node->Tag()))
        return;
    bool disabled = FormControls::IsDisabled(*node);
    // :disabled and :enabled are always set as opposites.
    set_pseudo_class("disabled", disabled);
    set_pseudo_class("enabled", !disabled);
    FormControls::Kind kind = FormControls::KindOf(*node);
    bool checkable = kind == FormControls::Kind::Checkbox || kind == FormControls::Kind::Radio;
    set_pseudo_class("checked", checkable && FormControls::Checked(*node));
    set_pseudo_class("indeterminate", kind == FormControls::Kind::Checkbox && FormControls::Indeterminate(*node));
    // :placeholder-shown needs the placeholder attribute and an empty current value, for text
    // fields and textareas only.
    bool placeholder = (FormControls::IsTextField(kind) || kind == FormControls::Kind::TextArea) &&
                       node->GetAttribute("placeholder") && FormControls::Value(*node).empty();
    set_pseudo_class("placeholder-shown", placeholder);
    set_pseudo_class("read-only", (FormControls::IsTextField(kind) || kind == FormControls::Kind::TextArea) &&
                                      FormControls::IsReadOnly(*node));
}

int FormBox::render(int x, int y, int max_width, bool second_pass)
{
    int width = ElementBox::render(x, y, max_width, second_pass);
    DomNode* node = Node();
    // Only buttons that have child boxes are centred; any other box returns the width litehtml
    // gave.
    if (!node || node->Tag() != "button" || m_boxes.empty())
        return width;
    // A button taller than its content shows the content in its middle.
    int content = m_boxes.back()->bottom();
    if (m_pos.height > content) {
        int shift = (m_pos.height - content) / 2;
        for (auto& box : m_boxes)
            box->y_shift(shift);
    }
    return width;
}

} // namespace os::browser
