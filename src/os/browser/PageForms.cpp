/*
 * Runs form controls and focus for one page: it keeps the focused, hovered and pressed elements,
 * sets their pseudo-classes in the layout tree and fires their events through the page script. A
 * click goes through BeforeClick, which toggles check boxes and radio buttons before listeners
 * run, and then AfterClick, which either puts them back when the click was cancelled or fires
 * input and change, submits, resets or passes the click on to a label's control. Key handles Tab,
 * then routes keys to text editing, select choice, or a synthetic click through the page input.
 * One drop-down list at a time can be open; the List methods route pointer and key input to it,
 * and Paint draws it.
 */
#include "os/browser/PageForms.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "os/browser/ControlBox.h"
#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/FormControls.h"
#include "os/browser/LayoutTree.h"
#include "os/browser/Page.h"
#include "os/browser/PageInput.h"
#include "os/browser/PageScript.h"
#include "os/browser/PageSite.h"
#include "os/browser/SelectPopup.h"
#include "os/browser/TextEditing.h"
#include "os/kernel/Text.h"

namespace os::browser {

namespace {

using FormControls::Kind;

// Virtual-key codes of the keys controls answer.
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kDelete = 46;
constexpr int kF4 = 115;

// A click that script or a key makes, as the event's fields.
constexpr char kSyntheticClick[] = "{\"button\":0,\"which\":1}";
// Labels clicking controls that are labels' controls again stop at this depth.
constexpr int kMaximumLabelDepth = 4;

// Text fields and text areas: the kinds with a caret, a committed value and change-on-blur.
bool IsTextEntry(Kind kind)
{
    return FormControls::IsTextField(kind) || kind == Kind::TextArea;
}

// A form control can take focus unless it is hidden or disabled; a link needs an href; any other
// element needs a tabindex, even a negative one.
bool Focusable(const DomNode& element)
{
    Kind kind = FormControls::KindOf(element);
    if (kind != Kind::None)
        return kind != Kind::Hidden && !FormControls::IsDisabled(element);
    if (element.Tag() == "a" && element.GetAttribute("href"))
        return true;
    return element.GetAttribute("tabindex") != nullptr;
}

// What a number field lets in.
bool NumberCharacter(char32_t c)
{
    // Only single characters are checked, not their sequence, so both 1e-5 and -- get through.
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

} // namespace

PageForms::PageForms(Page& page) : m_page(page) {}

PageForms::~PageForms() = default;

// The layout restyles the element for its new state, and the page is repainted.
void PageForms::Changed(DomNode& element)
{
    m_page.Layout().FormStateChanged(element);
    m_page.Events().Invalidate();
}

// Without a script nothing fires; the event carries an empty detail object.
void PageForms::Fire(DomNode& element, const char* type, bool bubbles)
{
    if (PageScript* script = m_page.Script())
        script->Dispatch(element.Id(), type, "{}", bubbles);
}

// Input fires before change.
void PageForms::FireInputAndChange(DomNode& element)
{
    NodeHold hold(&element);
    Fire(element, "input");
    Fire(element, "change");
}

// Null when the element has no box or its box is not a control box.
ControlBox* PageForms::BoxOf(DomNode& element) const
{
    return dynamic_cast<ControlBox*>(m_page.Layout().Box(element));
}

// ---- focus ----

DomNode* PageForms::Focused() const
{
    // An element that has been detached from the document no longer counts as focused.
    return m_focus && m_page.Document().Attached(m_focus.Get()) ? m_focus.Get() : nullptr;
}

// Walks up from the element to the nearest focusable element, stopping at the first node that is
// not an element.
DomNode* PageForms::FocusTarget(DomNode* element)
{
    for (DomNode* node = element; node && node->IsElement(); node = node->Parent()) {
        if (Focusable(*node))
            return node;
    }
    return nullptr;
}

// Change fires only when the value differs from the one recorded at focus or at the last commit;
// that value is then updated.
void PageForms::CommitValue(DomNode& field)
{
    std::string value = FormControls::Value(field);
    if (value == m_committedValue)
        return;
    m_committedValue = value;
    Fire(field, "change");
}

// The old and new elements are held while blur and focus listeners run. Refocusing the same
// element does nothing, and an open list of the old select is closed first.
void PageForms::Focus(DomNode* element, bool fromKeyboard)
{
    NodeHold old(Focused());
    NodeHold gaining(element);
    if (old.Get() == element)
        return;
    // A list that belongs to another select stays open.
    if (m_popup && m_popup->Select() == old.Get())
        CloseList();
    LayoutTree& layout = m_page.Layout();
    m_focus = element;
    if (old) {
        // A field the user changed reports it when it is left.
        if (IsTextEntry(FormControls::KindOf(*old.Get())))
            CommitValue(*old.Get());
        layout.SetPseudoClass(*old.Get(), "focus", false);
        layout.SetPseudoClass(*old.Get(), "focus-visible", false);
        Fire(*old.Get(), "blur", false);
        Fire(*old.Get(), "focusout");
    }
    // A blur listener may have moved the focus elsewhere already.
    if (element && m_focus.Get() == element && m_page.Document().Attached(element)) {
        Kind kind = FormControls::KindOf(*element);
        layout.SetPseudoClass(*element, "focus", true);
        // Text fields show that they have the focus however they got it; other controls only when the
        // keyboard moved the focus.
        if (fromKeyboard || IsTextEntry(kind))
            layout.SetPseudoClass(*element, "focus-visible", true);
        if (IsTextEntry(kind))
            m_committedValue = FormControls::Value(*element);
        Fire(*element, "focus", false);
        Fire(*element, "focusin");
    }
    m_page.Events().Invalidate();
}

// The first focusable element in document order that has autofocus takes the focus as if from the
// keyboard; nothing happens when something already has focus.
void PageForms::Autofocus()
{
    if (Focused())
        return;
    DomDocument& document = m_page.Document();
    for (DomNode* element : document.Elements(document.Root())) {
        if (element->GetAttribute("autofocus") && Focusable(*element)) {
            Focus(element, true);
            return;
        }
    }
}

// Tab order is document order among shown focusable elements; a negative tabindex leaves an
// element out, and other tabindex values do not reorder. The order wraps: with a, b, c and c
// focused, forward goes to a and backward from a goes to c.
void PageForms::MoveFocus(bool forward)
{
    DomDocument& document = m_page.Document();
    std::vector<DomNode*> order;
    for (DomNode* element : document.Elements(document.Root())) {
        const std::string* index = element->GetAttribute("tabindex");
        if (!Focusable(*element) || (index && std::atoi(index->c_str()) < 0))
            continue;
        // Only what is laid out takes the focus.
        bool shown = true;
        // Every box from the element's own up through its ancestors must be displayed and visible.
        for (litehtml::element* box = m_page.Layout().Box(*element); box && shown; box = box->parent().get())
            shown = box->get_display() != litehtml::display_none && box->get_visibility() == litehtml::visibility_visible;
        if (shown && m_page.Layout().Box(*element))
            order.push_back(element);
    }
    if (order.empty())
        return;
    auto at = std::find(order.begin(), order.end(), Focused());
    DomNode* next = nullptr;
    // With nothing focused, or with a focus outside the order, forward starts at the first element
    // and backward at the last.
    if (at == order.end())
        next = forward ? order.front() : order.back();
    else if (forward)
        next = at + 1 == order.end() ? order.front() : *(at + 1);
    else
        next = at == order.begin() ? order.back() : *(at - 1);
    Focus(next, true);
}

// ---- pointer ----

bool PageForms::SetChain(DomNode* element, const char* name, bool on, const std::vector<DomNode*>& keep)
{
    // Sets the pseudo-class from the element upward and reports whether any node was restyled.
    bool restyled = false;
    for (DomNode* node = element; node && node->IsElement(); node = node->Parent()) {
        // What the new chain keeps, and everything above it, stays as it is.
        if (std::find(keep.begin(), keep.end(), node) != keep.end())
            break;
        restyled = m_page.Layout().SetPseudoClass(*node, name, on) || restyled;
    }
    return restyled;
}

// The new element's chain, from itself to the root, is passed as what to keep, so shared ancestors
// keep hover and only the branch that was left loses it.
void PageForms::Hover(DomNode* element)
{
    if (element == m_hover.Get())
        return;
    std::vector<DomNode*> chain;
    for (DomNode* node = element; node && node->IsElement(); node = node->Parent())
        chain.push_back(node);
    // Check boxes and radio buttons draw their hover themselves.
    bool repaint = (element && BoxOf(*element)) || (m_hover && BoxOf(*m_hover.Get()));
    repaint = SetChain(m_hover.Get(), "hover", false, chain) || repaint;
    repaint = SetChain(element, "hover", true) || repaint;
    m_hover = element;
    if (repaint)
        m_page.Events().Invalidate();
}

// Same as Hover for active, except that no control box forces a repaint.
void PageForms::Press(DomNode* element)
{
    if (element == m_pressed.Get())
        return;
    std::vector<DomNode*> chain;
    for (DomNode* node = element; node && node->IsElement(); node = node->Parent())
        chain.push_back(node);
    bool repaint = SetChain(m_pressed.Get(), "active", false, chain);
    repaint = SetChain(element, "active", true) || repaint;
    m_pressed = element;
    if (repaint)
        m_page.Events().Invalidate();
}

// ---- clicks ----

std::unique_ptr<PageForms::Activation> PageForms::BeforeClick(DomNode& element, DomNode& target)
{
    // Check boxes and radio buttons change before listeners see the click, and enough is kept in
    // the returned activation for AfterClick to undo it.
    auto activation = std::make_unique<Activation>();
    activation->element = &element;
    activation->target = &target;
    Kind kind = FormControls::KindOf(element);
    if (kind == Kind::Checkbox) {
        activation->wasChecked = FormControls::Checked(element);
        activation->wasIndeterminate = FormControls::Indeterminate(element);
        // Any click clears indeterminate; its old value is kept for a cancelled click.
        FormControls::SetIndeterminate(element, false);
        FormControls::SetChecked(element, !activation->wasChecked);
        Changed(element);
    } else if (kind == Kind::Radio) {
        activation->wasChecked = FormControls::Checked(element);
        // Remembers whichever other radio in the group was checked, so a cancelled click can check
        // it again.
        for (DomNode* other : FormControls::RadioGroup(element)) {
            if (other != &element && FormControls::Checked(*other))
                activation->previousRadio = other;
        }
        std::vector<DomNode*> changed;
        // Every radio whose state changes is collected so that each one is restyled.
        FormControls::SetChecked(element, true, &changed);
        for (DomNode* node : changed)
            Changed(*node);
    }
    return activation;
}

// The element may be gone by now, and then nothing happens. A cancelled click undoes what
// BeforeClick did and fires nothing; otherwise the element's kind decides the default action.
void PageForms::AfterClick(Activation& activation, bool cancelled)
{
    DomNode* element = activation.element.Get();
    if (!element)
        return;
    Kind kind = FormControls::KindOf(*element);
    if (cancelled) {
        // The control goes back to how it was before the click.
        if (kind == Kind::Checkbox) {
            FormControls::SetChecked(*element, activation.wasChecked);
            FormControls::SetIndeterminate(*element, activation.wasIndeterminate);
            Changed(*element);
        } else if (kind == Kind::Radio) {
            std::vector<DomNode*> changed;
            if (DomNode* previous = activation.previousRadio.Get())
                FormControls::SetChecked(*previous, true, &changed);
            else
                FormControls::SetChecked(*element, activation.wasChecked, &changed);
            // The clicked radio is restyled even when SetChecked reports only the previous one.
            changed.push_back(element);
            for (DomNode* node : changed)
                Changed(*node);
        }
        return;
    }
    switch (kind) {
    case Kind::Checkbox:
        FireInputAndChange(*element);
        return;
    case Kind::Radio:
        // Clicking a radio that was already checked fires nothing.
        if (!activation.wasChecked)
            FireInputAndChange(*element);
        return;
    case Kind::Submit:
    case Kind::Reset:
    case Kind::ButtonElement: {
        std::string type = kind == Kind::ButtonElement ? FormControls::InputType(*element) : std::string();
        bool reset = kind == Kind::Reset || type == "reset";
        // A button element submits unless its type is button or reset, so a missing or unknown
        // type submits.
        bool submit = kind == Kind::Submit || (kind == Kind::ButtonElement && type != "button" && type != "reset");
        DomNode* form = FormControls::FormOwner(*element);
        if (!form)
            return;
        NodeHold hold(form);
        if (submit)
            Submit(*form);
        else if (reset)
            Reset(*form);
        return;
    }
    default:
        break;
    }
    // Label clicks are passed on to the labelled control at most kMaximumLabelDepth levels deep,
    // which bounds labels whose controls lead back to labels.
    if (element->Tag() != "label" || m_depth >= kMaximumLabelDepth)
        return;
    DomNode* control = FormControls::LabeledControl(*element);
    DomNode* target = activation.target.Get();
    // A click that already landed inside the control is not repeated.
    if (!control || (target && control->Contains(target)))
        return;
    NodeHold hold(control);
    ++m_depth;
    if (Focusable(*control))
        Focus(control);
    // The control gets its own full synthetic click, so it runs through its own BeforeClick and
    // AfterClick.
    m_page.Input().Click(*control, kSyntheticClick);
    --m_depth;
}

// ---- keys ----

void PageForms::PlaceCaret(DomNode& field, int x, int y)
{
    // The point is made relative to the box's content placement before the box picks the caret
    // offset.
    ControlBox* box = BoxOf(field);
    if (!box || !IsTextEntry(FormControls::KindOf(field)))
        return;
    litehtml::position content = m_page.Layout().Placement(*box);
    FormControls::SetCaret(field, box->OffsetAt(x - content.x, y - content.y));
    m_page.Events().Invalidate();
}

bool PageForms::Key(int keyCode, char32_t character)
{
    // Tab is always taken, even with nothing focused, and only moves the focus forward.
    if (keyCode == kTab) {
        MoveFocus(true);
        return true;
    }
    DomNode* focused = Focused();
    if (!focused)
        return false;
    NodeHold hold(focused);
    Kind kind = FormControls::KindOf(*focused);
    // Keys on a disabled control go back to the page.
    if (FormControls::IsDisabled(*focused))
        return false;
    if (IsTextEntry(kind))
        return EditText(*focused, keyCode, character);
    if (kind == Kind::Select)
        return ChooseInSelect(*focused, keyCode);
    // Space clicks check boxes, radio buttons and buttons; Enter also clicks buttons and clicks
    // links; any other key is not taken.
    bool clicks = false;
    switch (kind) {
    case Kind::Checkbox:
    case Kind::Radio:
        clicks = keyCode == kSpace;
        break;
    case Kind::Submit:
    case Kind::Reset:
    case Kind::Button:
    case Kind::ButtonElement:
        clicks = keyCode == kSpace || keyCode == kEnter;
        break;
    default:
        clicks = keyCode == kEnter && focused->Tag() == "a";
        break;
    }
    if (clicks)
        m_page.Input().Click(*focused, kSyntheticClick);
    return clicks;
}

// Works on a copy of the value and caret and writes back only what changed. Caret moves are kept
// even in a read-only field; edits need the field to be editable, and inserts keep to the field's
// maximum length.
bool PageForms::EditText(DomNode& field, int keyCode, char32_t character)
{
    Kind kind = FormControls::KindOf(field);
    bool area = kind == Kind::TextArea;
    bool editable = !FormControls::IsReadOnly(field);
    std::string value = FormControls::Value(field);
    std::size_t caret = FormControls::Caret(field);
    std::size_t limit = FormControls::MaxLength(field);
    bool changed = false;
    switch (keyCode) {
    case kBackspace:
        changed = editable && TextEditing::DeleteBackward(value, caret);
        break;
    case kDelete:
        changed = editable && TextEditing::DeleteForward(value, caret);
        break;
    case kLeft:
        caret = TextEditing::Previous(value, caret);
        break;
    case kRight:
        caret = TextEditing::Next(value, caret);
        break;
    case kHome:
        // In a text area, the start of the caret's line (npos + 1 wraps to 0 on the first line).
        caret = area && caret > 0 ? value.rfind('\n', caret - 1) + 1 : 0;
        break;
    case kEnd:
        // Without a newline after the caret, find returns npos and the minimum is the end of the
        // text.
        caret = area ? std::min(value.find('\n', caret), value.size()) : value.size();
        break;
    case kUp:
    case kDown: {
        ControlBox* box = BoxOf(field);
        // Up and Down go back to the page unless the field is a text area with a box.
        if (!area || !box)
            return false;
        caret = box->CaretOnNextLine(caret, keyCode == kUp ? -1 : 1);
        break;
    }
    case kEnter:
        // In a single-line field, Enter commits the value, firing change if it differs, before any
        // implicit submission.
        if (!area) {
            NodeHold hold(&field);
            CommitValue(field);
            ImplicitSubmit(field);
            return true;
        }
        changed = editable && TextEditing::Insert(value, caret, "\n", limit);
        break;
    default:
        // Control characters go back to the page; a read-only field, or a number field given
        // another character, takes the key without changing anything.
        if (character < 0x20 || character == 0x7F)
            return false;
        if (!editable || (kind == Kind::Number && !NumberCharacter(character)))
            return true;
        changed = TextEditing::Insert(value, caret, os::kernel::WideToUtf8(std::wstring(1, static_cast<wchar_t>(character))), limit);
        break;
    }
    // Only the caret moved, or the edit did nothing: the caret is stored and the field repainted,
    // with no event.
    if (!changed) {
        FormControls::SetCaret(field, caret);
        m_page.Events().Invalidate();
        return true;
    }
    bool wasEmpty = FormControls::Value(field).empty();
    FormControls::SetEditedValue(field, value, caret);
    // A full restyle happens only when the field turns from empty to filled or back; other edits
    // only repaint. Input fires after each edit, and change waits for commit.
    if (wasEmpty != value.empty())
        Changed(field);
    else
        m_page.Events().Invalidate();
    Fire(field, "input");
    return true;
}

// The form's default button gets a synthetic click; a disabled default button stops the submission
// altogether.
void PageForms::ImplicitSubmit(DomNode& field)
{
    DomNode* form = FormControls::FormOwner(field);
    if (!form || !m_page.Document().Attached(form))
        return;
    NodeHold hold(form);
    if (DomNode* button = FormControls::DefaultButton(*form)) {
        if (!FormControls::IsDisabled(*button))
            m_page.Input().Click(*button, kSyntheticClick);
        return;
    }
    // Without a submit button, Enter submits a form that has this one field only.
    int fields = 0;
    // Only text fields are counted, so a form with one text field and a text area still counts as
    // one.
    for (DomNode* element : FormControls::Elements(*form))
        fields += FormControls::IsTextField(FormControls::KindOf(*element)) ? 1 : 0;
    if (fields == 1)
        Submit(*form);
}

// Space or F4 opens the list. Up, Down, Home and End move to the nearest enabled option in that
// direction; other keys go back to the page.
bool PageForms::ChooseInSelect(DomNode& select, int keyCode)
{
    if (keyCode == kSpace || keyCode == kF4) {
        OpenList(select);
        return true;
    }
    if (keyCode != kUp && keyCode != kDown && keyCode != kHome && keyCode != kEnd)
        return false;
    std::vector<DomNode*> options = FormControls::Options(select);
    int count = static_cast<int>(options.size());
    int current = FormControls::SelectedIndex(select);
    // For example, with the current option at 2, option 1 disabled and option 0 enabled, Up
    // chooses 0; when no enabled option is found, the key is still taken and nothing changes.
    auto enabled = [&](int i) { return !FormControls::IsDisabled(*options[static_cast<std::size_t>(i)]); };
    int next = -1;
    if (keyCode == kUp) {
        for (int i = current - 1; i >= 0 && next < 0; --i)
            next = enabled(i) ? i : -1;
    } else if (keyCode == kDown) {
        for (int i = current + 1; i < count && next < 0; ++i)
            next = enabled(i) ? i : -1;
    } else if (keyCode == kHome) {
        for (int i = 0; i < count && next < 0; ++i)
            next = enabled(i) ? i : -1;
    } else {
        for (int i = count - 1; i >= 0 && next < 0; --i)
            next = enabled(i) ? i : -1;
    }
    if (next >= 0)
        Choose(select, next);
    return true;
}

void PageForms::Choose(DomNode& select, int option)
{
    // A negative index or the option already selected changes nothing and fires nothing.
    if (option < 0 || option == FormControls::SelectedIndex(select))
        return;
    FormControls::SetSelectedIndex(select, option);
    m_page.Events().Invalidate();
    FireInputAndChange(select);
}

// ---- the drop-down list ----

void PageForms::OpenList(DomNode& select)
{
    ControlBox* box = BoxOf(select);
    litehtml::position anchor;
    // A select without a control box, a disabled one, or one without a border box does not open.
    if (!box || FormControls::IsDisabled(select) || !m_page.Layout().BorderBox(select, anchor))
        return;
    // The list is placed from the select's border box and kept within the view size.
    m_popup = std::make_unique<SelectPopup>(select, *box, anchor, m_page.Site().ViewWidth(), m_page.Site().ViewHeight());
    m_page.Events().Invalidate();
}

void PageForms::CloseList()
{
    if (!m_popup)
        return;
    m_popup.reset();
    m_page.Events().Invalidate();
}

bool PageForms::ListMouseDown(int x, int y)
{
    if (!m_popup)
        return false;
    // A press outside the list closes it and is still taken, so it reaches nothing under the list.
    if (!m_popup->Contains(x, y)) {
        CloseList();
        return true;
    }
    // A press on the scroll bar starts a drag instead of highlighting an option.
    if (!m_popup->PressScrollBar(x, y))
        m_popup->PointAt(x, y);
    m_page.Events().Invalidate();
    return true;
}

bool PageForms::ListMouseMove(int x, int y)
{
    if (!m_popup)
        return false;
    // While dragging the scroll bar, only the vertical position matters.
    if (m_popup->Dragging())
        m_popup->DragTo(y);
    else
        m_popup->PointAt(x, y);
    m_page.Events().Invalidate();
    return true;
}

bool PageForms::ListMouseUp(int x, int y)
{
    if (!m_popup)
        return false;
    if (m_popup->Dragging()) {
        m_popup->EndDrag();
        return true;
    }
    int option = m_popup->PointAt(x, y);
    // Releasing over no option leaves the list open.
    if (option < 0)
        return true;
    // The select is held before closing, because closing destroys the popup that knows it.
    NodeHold select(m_popup->Select());
    CloseList();
    Choose(*select.Get(), option);
    return true;
}

bool PageForms::ListKey(int keyCode, char32_t character)
{
    if (!m_popup)
        return false;
    // Escape and Tab close the list without choosing.
    if (keyCode == kEscape || keyCode == kTab) {
        CloseList();
        return true;
    }
    if (keyCode == kEnter || keyCode == kSpace) {
        // Choose ignores a negative index, so Enter with nothing highlighted only closes the list.
        int option = m_popup->HighlightedOption();
        NodeHold select(m_popup->Select());
        CloseList();
        Choose(*select.Get(), option);
        return true;
    }
    // Every other key is taken while the list is open; it repaints only when the list used the
    // key.
    if (m_popup->Key(keyCode, character))
        m_page.Events().Invalidate();
    return true;
}

void PageForms::Paint(cairo_t* cr)
{
    if (!m_popup)
        return;
    DomNode* select = m_popup->Select();
    ControlBox* box = BoxOf(*select);
    // A select that has lost its box or left the document closes its list here, without drawing.
    if (!box || !m_page.Document().Attached(select)) {
        m_popup.reset();
        return;
    }
    m_popup->Paint(cr, *box);
}

// ---- forms ----

bool PageForms::Submit(DomNode& form)
{
    // Returns true when no script runs or the submit event's dispatch answers false.
    PageScript* script = m_page.Script();
    NodeHold hold(&form);
    return !script || !script->Dispatch(form.Id(), "submit", "{}", true);
}

void PageForms::Reset(DomNode& form)
{
    PageScript* script = m_page.Script();
    NodeHold hold(&form);
    // A dispatch that answers true stops the reset before any control changes.
    if (script && script->Dispatch(form.Id(), "reset", "{}", true))
        return;
    FormControls::Reset(form);
    // After a reset, a focused field in the form records its reset value as committed, so leaving
    // it does not fire change for that value.
    if (DomNode* focused = Focused(); focused && FormControls::FormOwner(*focused) == &form)
        m_committedValue = FormControls::Value(*focused);
    Changed(form);
}

} // namespace os::browser
