/*
 * Turns the window's pointer and key input into the events a page's script hears and then, unless
 * a listener cancels, into default actions. A press records the pressed element and point. Moves
 * of more than a few pixels may start a drag from it, and the release fires click at the nearest
 * element holding both the press and the release. Click finds the element whose default action
 * applies, lets PageForms prepare it before listeners run and settle it after, and follows links.
 * Keys go to an open drop-down list first, then to script, then to form controls, and finally
 * scroll the page.
 */
#include "os/browser/PageInput.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/browser/DomDocument.h"
#include "os/browser/FormControls.h"
#include "os/browser/Page.h"
#include "os/browser/PageForms.h"
#include "os/browser/PageHostEvents.h"
#include "os/browser/PageScript.h"
#include "os/browser/PageScrolling.h"
#include "os/browser/SelectPopup.h"
#include "os/browser/Url.h"
#include "os/kernel/Text.h"

namespace os::browser {

namespace {

constexpr int kEnter = 13;

// Builds the mouse event's fields as JSON text, writing the same point as client, page and plain
// x/y. The which field is the button plus one, so x=10, y=20 with the left button gives button 0
// and which 1.
std::string MouseInit(int x, int y, MouseButton button)
{
    int b = static_cast<int>(button);
    char init[200];
    std::snprintf(init, sizeof init,
                  "{\"clientX\":%d,\"clientY\":%d,\"pageX\":%d,\"pageY\":%d,\"x\":%d,\"y\":%d,\"button\":%d,\"which\":%d}",
                  x, y, x, y, x, y, b, b + 1);
    return init;
}

// The element whose default action a click on `target` runs: the nearest link, check box, radio button,
// button or label around it (null: none). A disabled control on the way blocks the click altogether.
DomNode* ActivationTarget(DomNode* target, bool& blocked)
{
    using FormControls::Kind;
    blocked = false;
    // Walks from the target up through its element ancestors. The disabled test comes first on
    // each node, so a disabled control between the target and an activatable ancestor blocks the
    // click, while one above the activator is never reached.
    for (DomNode* node = target; node && node->IsElement(); node = node->Parent()) {
        Kind kind = FormControls::KindOf(*node);
        if (kind != Kind::None && kind != Kind::Hidden && FormControls::IsDisabled(*node)) {
            blocked = true;
            return nullptr;
        }
        // Only an a element with an href counts as a link; an a without one is passed over like
        // any other element.
        if (node->Tag() == "a" && node->GetAttribute("href"))
            return node;
        if (kind == Kind::Checkbox || kind == Kind::Radio || kind == Kind::Submit || kind == Kind::Reset ||
            kind == Kind::Button || kind == Kind::ButtonElement || node->Tag() == "label")
            return node;
    }
    return nullptr;
}

} // namespace

// Returns false when there is no script or no target, so nothing counts as prevented; otherwise
// returns Dispatch's result, which the callers treat as the cancel flag.
bool PageInput::FireMouse(const char* type, DomNode* target, int x, int y, MouseButton button, bool bubbles)
{
    PageScript* script = m_page.Script();
    if (!script || !target)
        return false;
    return script->Dispatch(target->Id(), type, MouseInit(x, y, button), bubbles);
}

bool PageInput::MouseDown(int x, int y, MouseButton button)
{
    PageForms& forms = m_page.Forms();
    // An open drop-down list takes the press; one outside it closes the list and goes no further.
    if (forms.ListMouseDown(x, y))
        return false;
    // The press state is set before mousedown fires, so it stays in place whatever listeners do.
    // m_scrollFrom keeps the element for key scrolling after the press ends.
    NodeHold target(m_page.ElementAt(x, y));
    m_pressed = target.Get();
    m_scrollFrom = target.Get();
    m_pressX = x;
    m_pressY = y;
    m_dragging = false;
    m_dragCancelled = false;
    bool prevented = FireMouse("mousedown", target.Get(), x, y, button);
    // Only a left press on a current page reaches the form and focus handling; other buttons just
    // report mousedown's result.
    if (button != MouseButton::Left || !m_page.Current())
        return prevented;
    forms.Press(target.Get());
    // A cancelled mousedown skips the focus change, and so does a target that a listener took out
    // of the document.
    if (prevented || (target && !m_page.Document().Attached(target.Get())))
        return prevented;
    // A press moves the focus to the focusable element it is on (or away, to the body).
    NodeHold focus(PageForms::FocusTarget(target.Get()));
    forms.Focus(focus.Get());
    // When the focus did not end up on the element (the body case, or Focus leaving it elsewhere),
    // no caret is placed and no list opens.
    if (!focus || forms.Focused() != focus.Get())
        return prevented;
    FormControls::Kind kind = FormControls::KindOf(*focus.Get());
    // A text field or text area gets its caret at the press point; a select opens its drop-down
    // list.
    if (FormControls::IsTextField(kind) || kind == FormControls::Kind::TextArea)
        forms.PlaceCaret(*focus.Get(), x, y);
    else if (kind == FormControls::Kind::Select)
        forms.OpenList(*focus.Get());
    return prevented;
}

bool PageInput::MouseMove(int x, int y)
{
    PageForms& forms = m_page.Forms();
    // An open list claims the move, so hover and mousemove wait until it closes.
    if (forms.ListMouseMove(x, y))
        return false;
    NodeHold target(m_page.ElementAt(x, y));
    forms.Hover(target.Get());
    bool prevented = FireMouse("mousemove", target.Get(), x, y, MouseButton::Left);
    // A drag needs a press, no drag begun yet, and a move of more than 4 pixels from the press on
    // either axis. Pressing at (100,100), a move to (104,103) stays a press, while one to
    // (105,100) starts looking for a drag.
    if (!m_pressed || m_dragging || (std::abs(x - m_pressX) <= 4 && std::abs(y - m_pressY) <= 4))
        return prevented;
    // Links, images and elements marked draggable start a drag; script may cancel it.
    for (DomNode* node = m_pressed.Get(); node && node->IsElement(); node = node->Parent()) {
        const std::string* draggable = node->GetAttribute("draggable");
        bool starts = node->Tag() == "img" || (node->Tag() == "a" && node->GetAttribute("href")) ||
                      (draggable && *draggable == "true");
        // draggable="false" stops the search on that element, even for an img or a link, and its
        // ancestors are not tried.
        if (draggable && *draggable == "false")
            break;
        if (!starts)
            continue;
        // m_dragging is set even when the drag is then cancelled, so one press yields at most one
        // dragstart, and the release fires no click.
        m_dragging = true;
        m_dragCancelled = FireMouse("dragstart", node, x, y, MouseButton::Left);
        if (!m_dragCancelled) {
            const std::string* id = node->GetAttribute("id");
            // Script's cancel is checked first; only an uncancelled dragstart is offered to the
            // host, with an empty id when the element has none.
            m_dragCancelled = !m_page.Events().DragStart(node->Tag(), id ? *id : std::string());
        }
        break;
    }
    return prevented;
}

bool PageInput::MouseUp(int x, int y, MouseButton button)
{
    PageForms& forms = m_page.Forms();
    // Only a left release ends the press state in PageForms.
    if (button == MouseButton::Left)
        forms.Press(nullptr);
    // A release on an open list chooses there; elsewhere (the select that opened it) it goes to the page.
    if (forms.List() && forms.List()->Contains(x, y)) {
        // A release inside the list clears the press state, so the page sees no mouseup and no
        // click.
        forms.ListMouseUp(x, y);
        m_pressed = nullptr;
        m_dragging = false;
        return false;
    }
    // A release outside the list while the list's drag is under way also goes to the list, but the
    // page's press state is left as it is.
    if (forms.List() && forms.List()->Dragging()) {
        forms.ListMouseUp(x, y);
        return false;
    }
    NodeHold target(m_page.ElementAt(x, y));
    bool prevented = FireMouse("mouseup", target.Get(), x, y, button);
    // The pressed element and the drag flag are taken before being cleared, so the next press
    // starts fresh whatever happens below.
    NodeHold pressed(m_pressed.Get());
    bool dragged = m_dragging;
    m_pressed = nullptr;
    m_dragging = false;
    if (!target || dragged)
        return prevented;
    // A right release fires contextmenu instead of click; a cancel by either event counts.
    if (button == MouseButton::Right)
        return FireMouse("contextmenu", target.Get(), x, y, button) || prevented;
    if (button != MouseButton::Left || !pressed)
        return prevented;
    // The click goes to the nearest element that holds both the press and the release.
    DomNode* nearest = target.Get();
    // Walks up from the release target until an ancestor contains the pressed node. Press on a
    // span inside a link and release on the link's other text, and the click goes to the link.
    while (nearest && !nearest->Contains(pressed.Get()))
        nearest = nearest->Parent();
    if (!nearest || !nearest->IsElement())
        return prevented;
    NodeHold clicked(nearest);
    return Click(*clicked.Get(), MouseInit(x, y, button)) || prevented;
}

bool PageInput::DoubleClick(int x, int y)
{
    return FireMouse("dblclick", m_page.ElementAt(x, y), x, y, MouseButton::Left);
}

bool PageInput::Wheel(int x, int y, int deltaX, int deltaY)
{
    // While a drop-down list is open, the wheel does nothing here and reports no cancel.
    if (m_page.Forms().List())
        return false;
    NodeHold target(m_page.ElementAt(x, y));
    // In pixels, as the scrolling will move (wide enough for any delta the window system passes).
    auto pixels = [](int delta) {
        // The scaling is done in long long so that large deltas cannot overflow int.
        return static_cast<long long>(delta) * PageScrolling::kWheelStep / PageScrolling::kWheelNotch;
    };
    char init[240];
    // wheelDelta carries the raw units negated, so a turn down gives a negative wheelDelta.
    std::snprintf(init, sizeof init,
                  "{\"clientX\":%d,\"clientY\":%d,\"deltaX\":%lld,\"deltaY\":%lld,\"deltaMode\":0,\"wheelDelta\":%lld}",
                  x, y, pixels(deltaX), pixels(deltaY), -static_cast<long long>(deltaY));
    PageScript* script = m_page.Script();
    // A cancelled wheel event returns true and nothing scrolls.
    if (script && target && script->Dispatch(target->Id(), "wheel", init, true))
        return true;
    if (m_page.Current())
        m_page.Scrolling().Wheel(x, y, deltaX, deltaY);
    return false;
}

bool PageInput::Click(DomNode& target, const std::string& init)
{
    PageScript* script = m_page.Script();
    // Without script, no event fires and no default action happens.
    if (!script)
        return false;
    NodeHold held(&target);
    bool blocked = false;
    // A blocked click fires nothing and returns false, as if no listener had cancelled it.
    NodeHold activator(ActivationTarget(&target, blocked));
    if (blocked)
        return false;
    std::unique_ptr<PageForms::Activation> activation;
    if (activator)
        activation = m_page.Forms().BeforeClick(*activator.Get(), target);
    bool cancelled = script->Dispatch(target.Id(), "click", init, true);
    if (activation)
        m_page.Forms().AfterClick(*activation, cancelled);
    // The link is followed only if the click was not cancelled, the page is still current, and the
    // link is still in the document after listeners ran.
    if (!cancelled && activator && activator->Tag() == "a" && m_page.Current() && m_page.Document().Attached(activator.Get()))
        FollowLink(*activator.Get());
    return cancelled;
}

void PageInput::FollowLink(DomNode& link)
{
    const std::string* attribute = link.GetAttribute("href");
    if (!attribute)
        return;
    // The text is copied, so what is used below does not change with the attribute while script
    // runs.
    const std::string href = *attribute;
    // "javascript:" is 11 characters long. The rest is percent-decoded and run as script, its
    // result is thrown away, and nothing navigates.
    if (href.rfind("javascript:", 0) == 0) {
        os::ui::Variant ignored;
        (void)m_page.ExecScript(Url::PercentDecode(href.substr(11)), &ignored);
        return;
    }
    // An empty href, or one naming only a fragment, leaves the page as it is.
    if (href.empty() || href[0] == '#')
        return;
    auto resolved = Url::Resolve(m_page.Url(), href);
    // A reference that will not resolve against the page URL is used as written.
    std::string url = resolved ? resolved->ToString() : href;
    if (!m_page.RequestAllowed(url, true))
        return;
    m_page.NavigateTo(url);
}

void PageInput::Focus(DomNode* element)
{
    m_page.Forms().Focus(element);
}

DomNode* PageInput::Focused() const
{
    return m_page.Forms().Focused();
}

DomNode* PageInput::KeyTarget() const
{
    DomNode* focused = Focused();
    // Without a focused element the keys go to the body; the result is null when there is neither.
    return focused ? focused : m_page.Document().Body();
}

bool PageInput::KeyDown(int keyCode, char32_t character)
{
    // Without script, keys do nothing at all, not even in form controls.
    PageScript* script = m_page.Script();
    if (!script)
        return false;
    PageForms& forms = m_page.Forms();
    // Keys go to an open drop-down list before the page.
    if (forms.ListKey(keyCode, character))
        return false;
    NodeHold target(KeyTarget());
    if (!target)
        return false;
    // keydown carries the key code as both keyCode and which, and the character as charCode.
    char init[160];
    std::snprintf(init, sizeof init, "{\"keyCode\":%d,\"which\":%d,\"charCode\":%u}", keyCode, keyCode,
                  static_cast<unsigned>(character));
    if (script->Dispatch(target->Id(), "keydown", init, true))
        return true;
    // A key that types a character (or Enter) fires keypress, whose listeners may keep the character out.
    bool types = (character >= 0x20 && character != 0x7F) || keyCode == kEnter;
    // A keydown listener may have removed the target, in which case no keypress fires.
    if (types && m_page.Document().Attached(target.Get())) {
        // For Enter with a control character the keypress code is 13; otherwise it is the
        // character, so typing 'a' gives 97 in all three fields.
        unsigned code = keyCode == kEnter && character < 0x20 ? static_cast<unsigned>(kEnter) : static_cast<unsigned>(character);
        std::snprintf(init, sizeof init, "{\"keyCode\":%u,\"which\":%u,\"charCode\":%u}", code, code, code);
        if (script->Dispatch(target->Id(), "keypress", init, true))
            return true;
    }
    if (!m_page.Current())
        return false;
    // A key that a form control used stops here without scrolling.
    if (forms.Key(keyCode, character))
        return false;
    // Keys no control used scroll, unless a control that edits or chooses has the focus.
    DomNode* focused = Focused();
    FormControls::Kind kind = focused ? FormControls::KindOf(*focused) : FormControls::Kind::None;
    if (FormControls::IsTextField(kind) || kind == FormControls::Kind::TextArea || kind == FormControls::Kind::Select)
        return false;
    // Scrolling starts from the focused element or the last pressed one, or from nothing when that
    // element has left the document.
    DomNode* from = focused ? focused : m_scrollFrom.Get();
    if (from && !m_page.Document().Attached(from))
        from = nullptr;
    m_page.Scrolling().Key(keyCode, from);
    return false;
}

bool PageInput::KeyUp(int keyCode)
{
    PageScript* script = m_page.Script();
    DomNode* target = KeyTarget();
    if (!script || !target)
        return false;
    char init[96];
    std::snprintf(init, sizeof init, "{\"keyCode\":%d,\"which\":%d}", keyCode, keyCode);
    // keyup has no character fields; the result is whether a listener cancelled it.
    return script->Dispatch(target->Id(), "keyup", init, true);
}

} // namespace os::browser
