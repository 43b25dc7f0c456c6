// PageForms: a page's form controls in use: the focus (focus, blur and change events, :focus), the element
// under the pointer and the one pressed (:hover, :active), what a click does to a check box, radio button,
// label, submit or reset button, typing into text fields and text areas, choosing in a select through its
// drop-down list, and submitting and resetting forms.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/browser/NodeHold.h"

namespace os::browser {

class ControlBox;
class DomNode;
class Page;
class SelectPopup;

// One per page, on the page's UI thread; lives as long as its page. Every event it fires may run script
// that changes the tree, so it holds the nodes it works on across each of them.
class PageForms {
public:
    explicit PageForms(Page& page);
    ~PageForms();
    PageForms(const PageForms&) = delete;
    PageForms& operator=(const PageForms&) = delete;

    // A control's state changed (by the user or script): selectors and the window see it.
    void Changed(DomNode& element);

    // The focused element while it is in the tree (null: the body has the keys).
    DomNode* Focused() const;
    // Moves the focus (null: to the body): a text field left after the user changed it fires change, the
    // element losing the focus blur, the one gaining it focus. `fromKeyboard` marks it :focus-visible.
    void Focus(DomNode* element, bool fromKeyboard = false);
    // The document has loaded: its first control marked autofocus takes the focus.
    void Autofocus();
    // The element a press on `element` focuses: the nearest focusable one around it (null: none).
    static DomNode* FocusTarget(DomNode* element);

    // The element under the pointer (null: none) and the one the button is pressed on (null: released).
    void Hover(DomNode* element);
    void Press(DomNode* element);

    // A click's default actions for the element that has one (PageInput finds it): before the click event a
    // check box toggles and a radio button checks; after it they go back if script cancelled it, else they
    // fire input and change, a label clicks its control, a submit button submits its form and a reset
    // button resets it.
    struct Activation {
        NodeHold element;
        NodeHold target; // what was clicked (a label's control is not clicked again when it was the target)
        bool wasChecked = false;
        bool wasIndeterminate = false;
        NodeHold previousRadio;
    };
    std::unique_ptr<Activation> BeforeClick(DomNode& element, DomNode& target);
    void AfterClick(Activation& activation, bool cancelled);

    // A text field clicked at a page point puts its caret there.
    void PlaceCaret(DomNode& field, int x, int y);
    // The default action of a key no keydown or keypress listener cancelled, for the focused element:
    // editing, moving the caret, Enter submitting, Space clicking, Up and Down choosing in a select, Tab
    // moving the focus. True when the key did something.
    bool Key(int keyCode, char32_t character);

    // The drop-down list of a select (one at a time), drawn over everything else.
    void OpenList(DomNode& select);
    void CloseList();
    bool ListOpen() const { return m_popup != nullptr; }
    // Mouse and keys go to an open list first; each returns true when the list took the input.
    bool ListMouseDown(int x, int y);
    bool ListMouseMove(int x, int y);
    bool ListMouseUp(int x, int y);
    bool ListKey(int keyCode, char32_t character);
    SelectPopup* List() const { return m_popup.get(); }
    void Paint(cairo_t* cr);

    // Fires submit at a form; true when no listener cancelled it. Nothing is sent or navigated either way.
    bool Submit(DomNode& form);
    // Fires reset at a form and, unless a listener cancelled it, puts its controls back to their defaults.
    void Reset(DomNode& form);

private:
    void Fire(DomNode& element, const char* type, bool bubbles = true);
    void FireInputAndChange(DomNode& element);
    ControlBox* BoxOf(DomNode& element) const;
    // Sets or clears a pseudo-class on an element and its ancestors up to the first one in `keep`; true when
    // the page looks different.
    bool SetChain(DomNode* element, const char* name, bool on, const std::vector<DomNode*>& keep = {});
    bool EditText(DomNode& field, int keyCode, char32_t character);
    bool ChooseInSelect(DomNode& select, int keyCode);
    void Choose(DomNode& select, int option);
    void ImplicitSubmit(DomNode& field);
    void MoveFocus(bool forward);
    void CommitValue(DomNode& field);

    Page& m_page;
    NodeHold m_focus;
    NodeHold m_hover;
    NodeHold m_pressed;
    // The focused field's value when it got the focus or last fired change.
    std::string m_committedValue;
    std::unique_ptr<SelectPopup> m_popup;
    int m_depth = 0; // nested label clicks
};

} // namespace os::browser
