/*
 * Applies HTML's form-control rules to DomNode trees: a control's kind, its disabled and read-only
 * state, values, checkedness, option selection, form owner and labels. What the user or script
 * changes lives in a ControlState made on the node on demand, with dirty flags telling it apart
 * from the attributes. Reads fall back to the attributes while a flag is clear. Each change calls
 * Touch on the owning document; SelectedIndex keeps its answer until that document's Version
 * changes. Group, form and label queries walk the whole tree from its top with ForEachElement.
 */
#include "os/browser/FormControls.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "os/browser/ControlState.h"
#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/TextEditing.h"

namespace os::browser::FormControls {

namespace {

bool IsAsciiBlank(char c)
{
    // ASCII whitespace as HTML counts it; vertical tab is not included.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    // Strips blanks at both ends: "  a b " gives "a b", and an all-blank text gives "".
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsAsciiBlank(text[begin]))
        ++begin;
    while (end > begin && IsAsciiBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Looks an attribute up without the lower-casing copy GetAttribute makes (options are walked by the
// thousand); `name` is lower case.
const std::string* Attribute(const DomNode& element, const char* name)
{
    for (const auto& [key, value] : element.GetAttributes()) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

bool Has(const DomNode& element, const char* name)
{
    return Attribute(element, name) != nullptr;
}

bool IsElement(const DomNode* node, const char* tag)
{
    return node && node->IsElement() && node->Tag() == tag;
}

// A valid floating-point number as HTML defines it (what a number input keeps).
bool IsFloatingPointNumber(const std::string& text)
{
    // Accepts an optional '-', digits, an optional '.' that must be followed by at least one
    // digit, and an optional exponent with at least one digit, consuming all the text. "-1.5e3"
    // and ".5" pass; "1.", "+1" and "e5" fail.
    if (text.empty())
        return false;
    std::size_t i = 0;
    if (text[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++fraction;
        if (fraction == 0)
            return false;
        digits += fraction;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == text.size();
}

// What an input of `kind` and `type` keeps of a value given to it.
std::string Sanitize(Kind kind, const std::string& type, const std::string& value)
{
    // Text inputs and password inputs lose their line breaks, and email and url inputs are also
    // trimmed. A number input keeps only a valid number, otherwise "". Other kinds keep the value
    // as given.
    switch (kind) {
    case Kind::Text:
    case Kind::Password: {
        std::string clean = TextEditing::WithoutLineBreaks(value);
        return type == "email" || type == "url" ? Trim(clean) : clean;
    }
    case Kind::Number:
        return IsFloatingPointNumber(value) ? value : std::string();
    default:
        return value;
    }
}

// The top of the tree a node is in (the document node when attached).
const DomNode* TopOf(const DomNode& node)
{
    const DomNode* top = &node;
    while (top->Parent())
        top = top->Parent();
    return top;
}

template <typename Visit>
void ForEachElement(const DomNode& scope, Visit visit)
{
    // A depth-first walk with an explicit stack. Children are pushed in reverse so that they are
    // visited in document order, starting with `scope` itself.
    std::vector<const DomNode*> stack{&scope};
    while (!stack.empty()) {
        const DomNode* node = stack.back();
        stack.pop_back();
        if (node->IsElement())
            visit(const_cast<DomNode&>(*node));
        const auto& children = node->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            // A non-element child is pushed only if it has children, so text leaves are skipped
            // while container nodes such as the document are still walked through.
            if ((*it)->IsElement() || !(*it)->Children().empty())
                stack.push_back(*it);
        }
    }
}

bool IsListed(const DomNode& element)
{
    // The listed elements: those a form's element list gathers and a disabled fieldset can
    // disable.
    const std::string& tag = element.Tag();
    return tag == "input" || tag == "select" || tag == "textarea" || tag == "button" || tag == "fieldset" ||
           tag == "output" || tag == "object";
}

bool IsLabelable(const DomNode& element)
{
    const std::string& tag = element.Tag();
    // Every input is labelable except a hidden one.
    if (tag == "input")
        return InputType(element) != "hidden";
    return tag == "select" || tag == "textarea" || tag == "button" || tag == "meter" || tag == "output" ||
           tag == "progress";
}

// Whether `element` lies inside the first legend child of `fieldset`.
bool InFirstLegend(const DomNode& fieldset, const DomNode& element)
{
    // Only the first legend child counts: the search stops there whether or not it contains
    // `element`.
    for (const DomNode* child : fieldset.Children()) {
        if (IsElement(child, "legend"))
            return child->Contains(&element);
    }
    return false;
}

} // namespace

Kind KindOf(const DomNode& element)
{
    if (!element.IsElement())
        return Kind::None;
    const std::string& tag = element.Tag();
    if (tag == "select")
        return Kind::Select;
    if (tag == "textarea")
        return Kind::TextArea;
    if (tag == "button")
        return Kind::ButtonElement;
    if (tag != "input")
        return Kind::None;
    // Any type not named below, including an unknown one, is a text field; image inputs act as
    // submit buttons.
    std::string type = InputType(element);
    if (type == "password")
        return Kind::Password;
    if (type == "number")
        return Kind::Number;
    if (type == "checkbox")
        return Kind::Checkbox;
    if (type == "radio")
        return Kind::Radio;
    if (type == "submit" || type == "image")
        return Kind::Submit;
    if (type == "reset")
        return Kind::Reset;
    if (type == "button")
        return Kind::Button;
    if (type == "hidden")
        return Kind::Hidden;
    return Kind::Text;
}

bool IsTextField(Kind kind)
{
    return kind == Kind::Text || kind == Kind::Password || kind == Kind::Number;
}

std::string InputType(const DomNode& element)
{
    const std::string* type = Attribute(element, "type");
    // A missing or blank type is "text", and the type is compared trimmed and in lower case: "
    // CheckBox " gives "checkbox".
    std::string lower = type ? Lower(Trim(*type)) : std::string();
    return lower.empty() ? std::string("text") : lower;
}

bool IsDisabled(const DomNode& element)
{
    if (!element.IsElement())
        return false;
    const std::string& tag = element.Tag();
    // An option is disabled by its own attribute or by a disabled optgroup parent; an optgroup
    // only by its own attribute.
    if (tag == "option" || tag == "optgroup") {
        if (Has(element, "disabled"))
            return true;
        return tag == "option" && IsElement(element.Parent(), "optgroup") && Has(*element.Parent(), "disabled");
    }
    if (!IsListed(element))
        return false;
    // output and object ignore their own disabled attribute, but a disabled fieldset around them
    // still applies.
    if (Has(element, "disabled") && tag != "output" && tag != "object")
        return true;
    // Any disabled fieldset ancestor disables the control unless the control sits inside that
    // fieldset's first legend.
    for (const DomNode* up = element.Parent(); up; up = up->Parent()) {
        if (IsElement(up, "fieldset") && Has(*up, "disabled") && !InFirstLegend(*up, element))
            return true;
    }
    return false;
}

bool IsReadOnly(const DomNode& element)
{
    return Has(element, "readonly");
}

std::size_t MaxLength(const DomNode& element)
{
    const std::string* text = Attribute(element, "maxlength");
    if (!text)
        return TextEditing::kNoLimit;
    std::string trimmed = Trim(*text);
    // Blank text or any non-digit, including a sign, means no limit.
    if (trimmed.empty() || !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return TextEditing::kNoLimit;
    // More than nine digits also means no limit, which keeps the number within what strtoul
    // returns into size_t.
    if (trimmed.size() > 9)
        return TextEditing::kNoLimit;
    return static_cast<std::size_t>(std::strtoul(trimmed.c_str(), nullptr, 10));
}

std::string DefaultValue(const DomNode& control)
{
    // A textarea's default value is its text content with normalised line breaks; other controls
    // use the value attribute, or "" without one.
    if (control.Tag() == "textarea")
        return TextEditing::NormalizeLineBreaks(control.TextContent());
    const std::string* value = Attribute(control, "value");
    return value ? *value : std::string();
}

std::string Value(DomNode& control)
{
    Kind kind = KindOf(control);
    const ControlState* state = control.Control();
    switch (kind) {
    case Kind::Text:
    case Kind::Password:
    case Kind::Number:
        // Once edited, a field reports the stored value; until then it reports its default,
        // sanitised for its kind.
        if (state && state->valueDirty)
            return state->value;
        return Sanitize(kind, InputType(control), DefaultValue(control));
    case Kind::TextArea:
        return state && state->valueDirty ? state->value : DefaultValue(control);
    case Kind::Checkbox:
    case Kind::Radio: {
        const std::string* value = Attribute(control, "value");
        // A checkbox or radio without a value attribute reports "on".
        return value ? *value : std::string("on");
    }
    case Kind::Select: {
        int index = SelectedIndex(control);
        std::vector<DomNode*> options = Options(control);
        // The value of the option SelectedIndex picks, or "" when none is selected.
        return index >= 0 ? OptionValue(*options[static_cast<std::size_t>(index)]) : std::string();
    }
    default:
        break;
    }
    if (control.Tag() == "option")
        return OptionValue(control);
    return DefaultValue(control);
}

void SetValue(DomNode& control, const std::string& value)
{
    Kind kind = KindOf(control);
    if (IsTextField(kind) || kind == Kind::TextArea) {
        // A textarea's value only has its line breaks normalised; an input's value is sanitised
        // for its kind and type.
        std::string clean = kind == Kind::TextArea ? TextEditing::NormalizeLineBreaks(value)
                                                   : Sanitize(kind, InputType(control), value);
        ControlState& state = control.MakeControl();
        // Setting the same value again keeps the caret where it is; a new value moves the caret to
        // the end.
        bool same = state.valueDirty && state.value == clean;
        state.value = std::move(clean);
        state.valueDirty = true;
        if (!same)
            state.caret = ControlState::kCaretAtEnd;
        control.OwnerDocument().Touch();
        return;
    }
    if (kind == Kind::Select) {
        // Selects the first option whose value matches. When none matches, chosen stays -1 and the
        // select ends up with nothing selected.
        std::vector<DomNode*> options = Options(control);
        int chosen = -1;
        for (std::size_t i = 0; i < options.size() && chosen < 0; ++i) {
            if (OptionValue(*options[i]) == value)
                chosen = static_cast<int>(i);
        }
        SetSelectedIndex(control, chosen);
        return;
    }
    control.SetAttribute("value", value);
}

// The edited value is stored as given, not sanitised; only the caret is clamped to the value's
// length.
void SetEditedValue(DomNode& control, std::string value, std::size_t caret)
{
    ControlState& state = control.MakeControl();
    state.value = std::move(value);
    state.valueDirty = true;
    state.caret = std::min(caret, state.value.size());
    control.OwnerDocument().Touch();
}

std::size_t Caret(DomNode& control)
{
    std::string value = Value(control);
    const ControlState* state = control.Control();
    // Without state, or with kCaretAtEnd, the clamp below puts the caret at the value's end.
    std::size_t caret = state ? state->caret : ControlState::kCaretAtEnd;
    caret = std::min(caret, value.size());
    // A caret left inside a character by a value that changed under it goes to that character's start.
    while (caret > 0 && caret < value.size() && (static_cast<unsigned char>(value[caret]) & 0xC0) == 0x80)
        --caret;
    return caret;
}

void SetCaret(DomNode& control, std::size_t caret)
{
    control.MakeControl().caret = caret;
}

bool Checked(const DomNode& control)
{
    const ControlState* state = control.Control();
    // A checkedness set by the user or script wins over the checked attribute.
    if (state && state->checkedDirty)
        return state->checked;
    if (!Has(control, "checked"))
        return false;
    if (KindOf(control) != Kind::Radio)
        return true;
    // Another radio button of the group checked by its attribute alone, later in the tree, wins.
    std::vector<DomNode*> group = RadioGroup(control);
    auto self = std::find(group.begin(), group.end(), &control);
    // If the control is not in its own group the loop is skipped, and the attribute alone decides.
    for (auto it = self == group.end() ? self : self + 1; it != group.end(); ++it) {
        const ControlState* other = (*it)->Control();
        if ((!other || !other->checkedDirty) && Has(**it, "checked"))
            return false;
    }
    return true;
}

void SetChecked(DomNode& control, bool checked, std::vector<DomNode*>* changed)
{
    // The old state is read before any write, so `changed` lists only controls whose checkedness
    // really flipped, with the group's others before the control itself.
    bool was = Checked(control);
    if (checked && KindOf(control) == Kind::Radio) {
        // Checking a radio marks every other radio of its group as explicitly unchecked.
        for (DomNode* other : RadioGroup(control)) {
            if (other == &control)
                continue;
            bool otherWas = Checked(*other);
            ControlState& state = other->MakeControl();
            state.checked = false;
            state.checkedDirty = true;
            if (otherWas && changed)
                changed->push_back(other);
        }
    }
    ControlState& state = control.MakeControl();
    state.checked = checked;
    state.checkedDirty = true;
    if (was != checked && changed)
        changed->push_back(&control);
    control.OwnerDocument().Touch();
}

bool Indeterminate(const DomNode& control)
{
    const ControlState* state = control.Control();
    return state && state->indeterminate;
}

void SetIndeterminate(DomNode& control, bool indeterminate)
{
    control.MakeControl().indeterminate = indeterminate;
    control.OwnerDocument().Touch();
}

std::vector<DomNode*> RadioGroup(const DomNode& radio)
{
    const std::string* name = Attribute(radio, "name");
    // A radio with no name, or an empty one, forms a group of its own.
    if (!name || name->empty())
        return {const_cast<DomNode*>(&radio)};
    const DomNode* owner = FormOwner(radio);
    std::vector<DomNode*> group;
    // Members are radio inputs anywhere in the tree whose name matches exactly, with case, and
    // whose form owner is the same; two radios with no owner share a group.
    ForEachElement(owner ? *TopOf(*owner) : *TopOf(radio), [&](DomNode& element) {
        if (element.Tag() != "input" || KindOf(element) != Kind::Radio)
            return;
        const std::string* otherName = Attribute(element, "name");
        if (otherName && *otherName == *name && FormOwner(element) == owner)
            group.push_back(&element);
    });
    return group;
}

std::vector<DomNode*> Options(const DomNode& select)
{
    std::vector<DomNode*> options;
    // Counts options that are direct children and options inside direct optgroup children, in
    // document order; deeper options are not counted.
    for (DomNode* child : select.Children()) {
        if (!child->IsElement())
            continue;
        if (child->Tag() == "option") {
            options.push_back(child);
        } else if (child->Tag() == "optgroup") {
            for (DomNode* grandchild : child->Children()) {
                if (IsElement(grandchild, "option"))
                    options.push_back(grandchild);
            }
        }
    }
    return options;
}

int SelectedIndex(DomNode& select)
{
    // Walking every option is what a select with many of them costs; the answer is kept until the document
    // changes.
    ControlState& own = select.MakeControl();
    std::uint64_t version = select.OwnerDocument().Version();
    if (own.cachedVersion == version)
        return own.cachedIndex;
    // Script choosing no option (selectedIndex = -1) is recorded on the select with its serial.
    std::uint64_t bestSerial = own.selectedDirty ? own.selectedSerial : 0;
    int best = -1;
    int lastAttribute = -1;
    int firstEnabled = -1;
    int index = 0;
    for (DomNode* option : Options(select)) {
        if (firstEnabled < 0 && !IsDisabled(*option))
            firstEnabled = index;
        const ControlState* state = option->Control();
        if (state && state->selectedDirty) {
            // Among options whose selection was set by script, the one selected most recently, by
            // serial, wins. The other options fall back to their selected attribute.
            if (state->selected && state->selectedSerial > bestSerial) {
                best = index;
                bestSerial = state->selectedSerial;
            }
        } else if (Has(*option, "selected")) {
            lastAttribute = index;
        }
        ++index;
    }
    // In priority order: the latest script choice; none if the select was explicitly emptied; the
    // last option with a selected attribute; the first enabled option; or -1. For example, with
    // two options both carrying selected, the result is 1.
    int result = best >= 0 ? best : own.selectedDirty ? -1 : lastAttribute >= 0 ? lastAttribute : firstEnabled;
    own.cachedVersion = version;
    own.cachedIndex = result;
    return result;
}

void SetSelectedIndex(DomNode& select, int index)
{
    std::vector<DomNode*> options = Options(select);
    DomDocument& document = select.OwnerDocument();
    for (DomNode* option : options) {
        ControlState* state = option->Control();
        // Every earlier script selection is cleared, so at most one option stays selected by
        // script.
        if (state && state->selectedDirty)
            state->selected = false;
    }
    document.Touch();
    // Touch comes first, so the serial is the document's new version; it is later than every
    // earlier choice and also stale for the cached index.
    std::uint64_t serial = document.Version();
    // An index outside the options records an explicit empty selection on the select itself.
    if (index < 0 || static_cast<std::size_t>(index) >= options.size()) {
        ControlState& own = select.MakeControl();
        own.selectedDirty = true;
        own.selectedSerial = serial;
        return;
    }
    ControlState& state = options[static_cast<std::size_t>(index)]->MakeControl();
    state.selected = true;
    state.selectedDirty = true;
    state.selectedSerial = serial;
}

DomNode* SelectOf(const DomNode& option)
{
    // An option belongs to a select that is its parent, or its grandparent through an optgroup.
    DomNode* parent = option.Parent();
    if (IsElement(parent, "optgroup"))
        parent = parent->Parent();
    return IsElement(parent, "select") ? parent : nullptr;
}

bool OptionSelected(DomNode& option)
{
    // Inside a select, an option is selected only if it is the one SelectedIndex picks; elsewhere
    // its own state or its attribute decides.
    if (DomNode* select = SelectOf(option)) {
        int index = SelectedIndex(*select);
        std::vector<DomNode*> options = Options(*select);
        return index >= 0 && options[static_cast<std::size_t>(index)] == &option;
    }
    const ControlState* state = option.Control();
    return state && state->selectedDirty ? state->selected : Has(option, "selected");
}

void SetOptionSelected(DomNode& option, bool selected)
{
    DomNode* select = SelectOf(option);
    if (!select) {
        ControlState& state = option.MakeControl();
        state.selected = selected;
        state.selectedDirty = true;
        option.OwnerDocument().Touch();
        return;
    }
    std::vector<DomNode*> options = Options(*select);
    auto it = std::find(options.begin(), options.end(), &option);
    // SelectOf found the select through the option's parent or optgroup, so Options lists the
    // option and `it` points at it.
    int index = static_cast<int>(it - options.begin());
    if (selected) {
        SetSelectedIndex(*select, index);
        return;
    }
    // Unselecting the selected option of a single select leaves the first option that is not disabled.
    ControlState& state = option.MakeControl();
    state.selected = false;
    state.selectedDirty = true;
    option.OwnerDocument().Touch();
}

std::string OptionText(const DomNode& option)
{
    // The option's text content with its whitespace collapsed.
    return DomDocument::CollapseWhiteSpace(option.TextContent());
}

std::string OptionLabel(const DomNode& option)
{
    const std::string* label = Attribute(option, "label");
    // An empty label attribute counts as none, but an empty value attribute below is kept as "".
    return label && !label->empty() ? *label : OptionText(option);
}

std::string OptionValue(const DomNode& option)
{
    const std::string* value = Attribute(option, "value");
    return value ? *value : OptionText(option);
}

DomNode* FormOwner(const DomNode& control)
{
    // With a form attribute, the owner is the element with that id, and only while the control is
    // attached. It must be a form, and there is no fallback to an ancestor.
    if (const std::string* id = Attribute(control, "form"); id && control.Tag() != "form") {
        DomDocument& document = control.OwnerDocument();
        if (!document.Attached(&control))
            return nullptr;
        DomNode* form = document.ElementById(*id);
        return IsElement(form, "form") ? form : nullptr;
    }
    // Otherwise the owner is the nearest ancestor form.
    for (DomNode* up = control.Parent(); up; up = up->Parent()) {
        if (IsElement(up, "form"))
            return up;
    }
    return nullptr;
}

std::vector<DomNode*> Elements(const DomNode& form)
{
    std::vector<DomNode*> elements;
    // Walks the whole tree from its top, so controls associated through the form attribute outside
    // the form are included, in document order.
    ForEachElement(*TopOf(form), [&](DomNode& element) {
        if (IsListed(element) && FormOwner(element) == &form)
            elements.push_back(&element);
    });
    return elements;
}

DomNode* DefaultButton(const DomNode& form)
{
    for (DomNode* element : Elements(form)) {
        Kind kind = KindOf(*element);
        // The first control that submits: a submit or image input, or a button whose type is
        // missing or anything other than button and reset.
        if (kind == Kind::Submit)
            return element;
        if (kind == Kind::ButtonElement) {
            const std::string* type = Attribute(*element, "type");
            std::string lower = type ? Lower(Trim(*type)) : std::string("submit");
            if (lower != "button" && lower != "reset")
                return element;
        }
    }
    return nullptr;
}

void Reset(const DomNode& form)
{
    for (DomNode* element : Elements(form)) {
        // Clearing the dirty flags makes values, checkedness and selection read from the
        // attributes again.
        if (ControlState* state = element->Control()) {
            state->value.clear();
            state->valueDirty = false;
            state->checked = false;
            state->checkedDirty = false;
            state->selectedDirty = false;
            state->caret = ControlState::kCaretAtEnd;
        }
        if (KindOf(*element) != Kind::Select)
            continue;
        // A select's options lose their script selection too, so SelectedIndex falls back to the
        // selected attributes.
        for (DomNode* option : Options(*element)) {
            if (ControlState* state = option->Control())
                state->selectedDirty = false;
        }
    }
    form.OwnerDocument().Touch();
}

DomNode* LabeledControl(const DomNode& label)
{
    // With a for attribute, the label names only the attached element with that id, if it is
    // labelable; its contents are then ignored.
    if (const std::string* id = Attribute(label, "for")) {
        DomDocument& document = label.OwnerDocument();
        DomNode* control = document.Attached(&label) ? document.ElementById(*id) : nullptr;
        return control && IsLabelable(*control) ? control : nullptr;
    }
    DomNode* found = nullptr;
    // Otherwise the label's first labelable descendant in document order.
    ForEachElement(label, [&](DomNode& element) {
        if (!found && &element != &label && IsLabelable(element))
            found = &element;
    });
    return found;
}

std::vector<DomNode*> Labels(const DomNode& control)
{
    std::vector<DomNode*> labels;
    if (!IsLabelable(control))
        return labels;
    // Each label in the tree is resolved with LabeledControl and compared, so the cost grows with
    // the number of labels.
    ForEachElement(*TopOf(control), [&](DomNode& element) {
        if (element.Tag() == "label" && LabeledControl(element) == &control)
            labels.push_back(&element);
    });
    return labels;
}

} // namespace os::browser::FormControls
