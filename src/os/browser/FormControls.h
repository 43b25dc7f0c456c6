// FormControls: what the form controls of a page's element tree are and hold: each control's kind, its live
// value, checkedness and selectedness (ControlState over its attributes), the options of a select, radio
// button groups, the form a control belongs to, labels, and resetting a form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace os::browser {

class DomNode;

namespace FormControls {

enum class Kind {
    None,        // not a form control
    Text,        // input: text, search, email, tel, url and any type this host does not know
    Password,
    Number,
    Checkbox,
    Radio,
    Submit,      // input type=submit and type=image
    Reset,
    Button,      // input type=button
    Hidden,
    Select,
    TextArea,
    ButtonElement,
};

Kind KindOf(const DomNode& element);
// Single-line fields that take typing.
bool IsTextField(Kind kind);
// The lower-case type of an input ("text" when absent).
std::string InputType(const DomNode& element);

// Disabled by its own attribute or by a disabled fieldset around it (outside that fieldset's first legend);
// an option also by a disabled optgroup.
bool IsDisabled(const DomNode& element);
bool IsReadOnly(const DomNode& element);
// The maxlength attribute when it is a valid count, else no limit.
std::size_t MaxLength(const DomNode& element);

// The value script reads: an input's live value (its attribute until changed, cleaned as its type wants),
// a text area's, the value of a select's selected option, an option's value (its text when it has no value
// attribute), a button's value attribute.
std::string Value(DomNode& control);
// What script's value assignment does: a text field or text area takes the value as its live value (the
// caret goes to its end), a select selects the first option with that value (none when no option has it),
// other inputs and buttons set their value attribute.
void SetValue(DomNode& control, const std::string& value);
// The value a reset restores (the attribute, or a text area's text).
std::string DefaultValue(const DomNode& control);
// A text field's value and caret as the user edits them.
void SetEditedValue(DomNode& control, std::string value, std::size_t caret);
std::size_t Caret(DomNode& control);
void SetCaret(DomNode& control, std::size_t caret);

// Check boxes and radio buttons. Of several radio buttons of one group checked by their attributes alone,
// the last is the checked one.
bool Checked(const DomNode& control);
// Sets the checkedness (from now on apart from the attribute); a radio button set checked unchecks the
// others of its group. Every control whose checkedness changed is added to `changed`.
void SetChecked(DomNode& control, bool checked, std::vector<DomNode*>* changed = nullptr);
bool Indeterminate(const DomNode& control);
void SetIndeterminate(DomNode& control, bool indeterminate);
// The radio buttons of the group `radio` is in (same name, same form; itself included), in tree order.
std::vector<DomNode*> RadioGroup(const DomNode& radio);

// Selects: the options (children and children of optgroups), in tree order.
std::vector<DomNode*> Options(const DomNode& select);
// The selected option's index: the option chosen last by the user or script, else the last option with a
// selected attribute, else the first option that is not disabled; -1 when there is none (or script chose
// none).
int SelectedIndex(DomNode& select);
void SetSelectedIndex(DomNode& select, int index);
DomNode* SelectOf(const DomNode& option);
bool OptionSelected(DomNode& option);
void SetOptionSelected(DomNode& option, bool selected);
// An option's text with white space stripped and collapsed, its label (the label attribute when not empty,
// else the text) and its value.
std::string OptionText(const DomNode& option);
std::string OptionLabel(const DomNode& option);
std::string OptionValue(const DomNode& option);

// Forms: the form a control belongs to (its form attribute's element when that is a form, else the nearest
// form around it), the controls that belong to a form in tree order, the submit button Enter presses.
DomNode* FormOwner(const DomNode& control);
std::vector<DomNode*> Elements(const DomNode& form);
DomNode* DefaultButton(const DomNode& form);
// Puts every control of the form back to its defaults: values, checkedness and selections follow their
// attributes again.
void Reset(const DomNode& form);

// Labels: the control a label stands for (its for attribute's element, else the first control inside it),
// and the labels of a control.
DomNode* LabeledControl(const DomNode& label);
std::vector<DomNode*> Labels(const DomNode& control);

} // namespace FormControls

} // namespace os::browser
