#include "os/browser/PageInput.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/browser/DomDocument.h"
#include "os/browser/Page.h"
#include "os/browser/PageHostEvents.h"
#include "os/browser/PageScript.h"
#include "os/browser/Url.h"
#include "os/kernel/Text.h"

namespace os::browser {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsTextField(const DomNode& element)
{
    if (element.Tag() == "textarea")
        return true;
    if (element.Tag() != "input")
        return false;
    const std::string* type = element.GetAttribute("type");
    std::string kind = type ? Lower(*type) : "text";
    return kind == "text" || kind == "password" || kind.empty();
}

} // namespace

bool PageInput::FireMouse(const char* type, DomNode* target, int x, int y, MouseButton button, bool bubbles)
{
    PageScript* script = m_page.Script();
    if (!script || !target)
        return false;
    int b = static_cast<int>(button);
    char init[200];
    std::snprintf(init, sizeof init,
                  "{\"clientX\":%d,\"clientY\":%d,\"pageX\":%d,\"pageY\":%d,\"x\":%d,\"y\":%d,\"button\":%d,\"which\":%d}",
                  x, y, x, y, x, y, b, b + 1);
    return script->Dispatch(target->Id(), type, init, bubbles);
}

bool PageInput::MouseDown(int x, int y, MouseButton button)
{
    DomNode* target = m_page.ElementAt(x, y);
    m_pressed = target;
    m_pressX = x;
    m_pressY = y;
    m_dragging = false;
    m_dragCancelled = false;
    if (target && button == MouseButton::Left) {
        const std::string& tag = target->Tag();
        if (tag == "input" || tag == "textarea" || tag == "select" || tag == "button" || target->GetAttribute("tabindex"))
            m_focus = target;
    }
    return FireMouse("mousedown", target, x, y, button);
}

bool PageInput::MouseMove(int x, int y)
{
    DomNode* target = m_page.ElementAt(x, y);
    bool prevented = FireMouse("mousemove", target, x, y, MouseButton::Left);
    if (!m_pressed || m_dragging || (std::abs(x - m_pressX) <= 4 && std::abs(y - m_pressY) <= 4))
        return prevented;
    // Links, images and elements marked draggable start a drag; script may cancel it.
    for (DomNode* node = m_pressed.Get(); node && node->IsElement(); node = node->Parent()) {
        const std::string* draggable = node->GetAttribute("draggable");
        bool starts = node->Tag() == "img" || (node->Tag() == "a" && node->GetAttribute("href")) ||
                      (draggable && *draggable == "true");
        if (draggable && *draggable == "false")
            break;
        if (!starts)
            continue;
        m_dragging = true;
        m_dragCancelled = FireMouse("dragstart", node, x, y, MouseButton::Left);
        if (!m_dragCancelled) {
            const std::string* id = node->GetAttribute("id");
            m_dragCancelled = !m_page.Events().DragStart(node->Tag(), id ? *id : std::string());
        }
        break;
    }
    return prevented;
}

bool PageInput::MouseUp(int x, int y, MouseButton button)
{
    NodeHold target(m_page.ElementAt(x, y));
    bool prevented = FireMouse("mouseup", target.Get(), x, y, button);
    NodeHold pressed(m_pressed.Get());
    bool dragged = m_dragging;
    m_pressed = nullptr;
    m_dragging = false;
    if (!target || dragged)
        return prevented;
    if (button == MouseButton::Right)
        return FireMouse("contextmenu", target.Get(), x, y, button) || prevented;
    if (button != MouseButton::Left || !pressed)
        return prevented;
    // The click goes to the nearest element that holds both the press and the release.
    DomNode* nearest = target.Get();
    while (nearest && !nearest->Contains(pressed.Get()))
        nearest = nearest->Parent();
    if (!nearest || !nearest->IsElement())
        return prevented;
    NodeHold clicked(nearest);
    bool clickPrevented = FireMouse("click", clicked.Get(), x, y, button);
    if (!clickPrevented && m_page.Current() && m_page.Document().Attached(clicked.Get()))
        DefaultClickAction(*clicked.Get());
    return prevented || clickPrevented;
}

bool PageInput::DoubleClick(int x, int y)
{
    return FireMouse("dblclick", m_page.ElementAt(x, y), x, y, MouseButton::Left);
}

void PageInput::DefaultClickAction(DomNode& element)
{
    DomDocument& document = m_page.Document();
    PageScript* script = m_page.Script();
    for (DomNode* node = &element; node && node->IsElement(); node = node->Parent()) {
        if (node->Tag() == "a" && node->GetAttribute("href")) {
            const std::string& href = *node->GetAttribute("href");
            if (href.rfind("javascript:", 0) == 0) {
                os::ui::Variant ignored;
                (void)m_page.ExecScript(Url::PercentDecode(href.substr(11)), &ignored);
                return;
            }
            if (href.empty() || href[0] == '#')
                return;
            auto resolved = Url::Resolve(m_page.Url(), href);
            std::string url = resolved ? resolved->ToString() : href;
            if (!m_page.RequestAllowed(url, true))
                return;
            m_page.NavigateTo(url);
            return;
        }
        if (node->Tag() != "input")
            continue;
        const std::string* type = node->GetAttribute("type");
        std::string kind = type ? Lower(*type) : "";
        if (node->GetAttribute("disabled"))
            return;
        if (kind == "checkbox") {
            if (!node->RemoveAttribute("checked"))
                node->SetAttribute("checked", "");
            m_page.Events().Invalidate();
            if (script)
                script->Dispatch(node->Id(), "change", "{}", true);
        } else if (kind == "radio") {
            const std::string* name = node->GetAttribute("name");
            for (DomNode* other : document.Elements(document.Root())) {
                const std::string* otherName = other->GetAttribute("name");
                if (other != node && other->Tag() == "input" && name && otherName && *otherName == *name)
                    other->RemoveAttribute("checked");
            }
            node->SetAttribute("checked", "");
            m_page.Events().Invalidate();
            if (script)
                script->Dispatch(node->Id(), "change", "{}", true);
        }
        return;
    }
}

DomNode* PageInput::Focused() const
{
    return m_focus && m_page.Document().Attached(m_focus.Get()) ? m_focus.Get() : nullptr;
}

DomNode* PageInput::KeyTarget() const
{
    DomNode* focused = Focused();
    return focused ? focused : m_page.Document().Body();
}

bool PageInput::KeyDown(int keyCode, char32_t character)
{
    PageScript* script = m_page.Script();
    if (!script)
        return false;
    NodeHold target(KeyTarget());
    if (!target)
        return false;
    char init[160];
    std::snprintf(init, sizeof init, "{\"keyCode\":%d,\"which\":%d,\"charCode\":%u}", keyCode, keyCode,
                  static_cast<unsigned>(character));
    bool prevented = script->Dispatch(target->Id(), "keydown", init, true);
    if (prevented || !m_page.Document().Attached(target.Get()) || !IsTextField(*target.Get()))
        return prevented;
    return TypeInto(*target.Get(), keyCode, character);
}

bool PageInput::TypeInto(DomNode& field, int keyCode, char32_t character)
{
    // Printable characters append, backspace removes the last one.
    DomDocument& document = m_page.Document();
    std::string value = field.Tag() == "textarea" ? field.TextContent()
                                                  : (field.GetAttribute("value") ? *field.GetAttribute("value") : "");
    if (keyCode == 8) {
        while (!value.empty() && (static_cast<unsigned char>(value.back()) & 0xC0) == 0x80)
            value.pop_back();
        if (!value.empty())
            value.pop_back();
    } else if (character >= 0x20 && character != 0x7F) {
        value += os::kernel::WideToUtf8(std::wstring(1, static_cast<wchar_t>(character)));
    } else {
        return false;
    }
    if (field.Tag() == "textarea") {
        std::vector<DomNode*> old = field.Children();
        field.RemoveAllChildren();
        field.InsertBefore(document.CreateText(value), nullptr);
        for (DomNode* child : old)
            m_page.Script()->Moved(*child);
    } else {
        field.SetAttribute("value", value);
    }
    m_page.Events().Invalidate();
    m_page.Script()->Dispatch(field.Id(), "input", "{}", true);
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
    return script->Dispatch(target->Id(), "keyup", init, true);
}

} // namespace os::browser
