/*
 * Decides from a box's computed display whether it is a flex container, keeps the FlexLayout that
 * lays such a container out, and clears each container's measurements before a new layout of the
 * tree. StyleFlex runs on each restyle and makes the layout. RenderFlex and FlexBaseline use that
 * layout without checking it, so they run only for a box that StyleFlex found to be a container.
 */
#include "os/browser/FlexBox.h"

#include <cctype>
#include <string>
#include <vector>

#include "os/browser/FlexLayout.h"
#include "os/browser/FlexStyle.h"
#include "os/browser/TagAccess.h"

namespace os::browser {

namespace {

bool IsWord(const char* value, const char* word)
{
    // A null value counts as empty. Blanks are trimmed and the text is lowered, so " Flex "
    // matches "flex", and a value of blanks only becomes "".
    std::string text = value ? value : "";
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text == word;
}

} // namespace

FlexBox::FlexBox() = default;
FlexBox::~FlexBox() = default;

void FlexBox::StyleFlex(litehtml::html_tag& box)
{
    // Cleared on each restyle; the container that lays the box out sets it again as it collects
    // its items.
    m_item = false;
    const char* display = box.get_style_property("display", false, "inline");
    bool block = IsWord(display, "flex");
    bool inlineLevel = IsWord(display, "inline-flex");
    m_container = block || inlineLevel;
    if (!m_container)
        return;
    // Made on first need and kept from then on, as the header's field comment requires.
    if (!m_layout)
        m_layout = std::make_unique<FlexLayout>();
    m_layout->SetStyle(
        ParseFlexContainerStyle([&](const char* name) { return box.get_style_property(name, false, nullptr); }));
    // litehtml took the display it does not know for inline; floated and absolutely positioned boxes are blocks.
    litehtml::element_position position = TagAccess::Position(box);
    bool blockified = TagAccess::Float(box) != litehtml::float_none || position == litehtml::element_position_absolute ||
                      position == litehtml::element_position_fixed;
    // inline-flex stays inline-level (as an inline block) unless the box floats or is absolutely
    // or fixed positioned; flex, and any blockified box, becomes a block.
    TagAccess::Display(box) = inlineLevel && !blockified ? litehtml::display_inline_block : litehtml::display_block;
}

int FlexBox::RenderFlex(litehtml::html_tag& box, int x, int y, int maxWidth, bool secondPass)
{
    return m_layout->Render(box, x, y, maxWidth, secondPass);
}

int FlexBox::FlexBaseline(litehtml::html_tag& box) const
{
    return m_layout->Baseline(box);
}

void BeginFlexLayout(litehtml::element& root)
{
    // Walks the tree with its own stack rather than by recursion. It resets each box that has a
    // layout, including one that is no longer a container.
    std::vector<litehtml::element*> stack{&root};
    while (!stack.empty()) {
        litehtml::element* element = stack.back();
        stack.pop_back();
        if (auto* box = dynamic_cast<FlexBox*>(element); box && box->Layout())
            box->Layout()->Forget();
        for (std::size_t i = 0; i < element->get_children_count(); ++i)
            stack.push_back(element->get_child(static_cast<int>(i)).get());
    }
}

} // namespace os::browser
