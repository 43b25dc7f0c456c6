// FlexBox: what every element box of a page adds for flex layout: whether its style makes it a flex container
// (and then that container's layout), and whether it is laid out as a flex item.
#pragma once

#include <litehtml/litehtml.h>

#include <memory>

namespace os::browser {

class FlexLayout;

// Used on the page's UI thread, as one of the bases of each element box (ElementBox).
class FlexBox {
public:
    FlexBox();
    FlexBox(const FlexBox&) = delete;
    FlexBox& operator=(const FlexBox&) = delete;

    bool IsFlexContainer() const { return m_container; }
    // Set by the flex container that lays the box out; every new style of the box clears it.
    bool IsFlexItem() const { return m_item; }
    void SetFlexItem(bool item) { m_item = item; }
    // Flex containers and their items lay out their content on their own: floats inside stay inside.
    bool StartsFormattingContext() const { return m_container || m_item; }

    // Runs once litehtml styled `box` (this box): display flex and inline-flex make it a flex container, a block
    // or inline block to the layout around it.
    void StyleFlex(litehtml::html_tag& box);
    // litehtml's render for a flex container.
    int RenderFlex(litehtml::html_tag& box, int x, int y, int maxWidth, bool secondPass);
    int FlexBaseline(litehtml::html_tag& box) const;
    FlexLayout* Layout() const { return m_layout.get(); }

protected:
    ~FlexBox();

private:
    // Kept once made, also when the box stops being a container: the words of its text may still refer to the
    // line boxes its anonymous items made.
    std::unique_ptr<FlexLayout> m_layout;
    bool m_container = false;
    bool m_item = false;
};

// A new layout of the tree under `root` begins: flex containers forget what they measured in the previous one.
void BeginFlexLayout(litehtml::element& root);

} // namespace os::browser
