// FlexLayout: lays out the children of a flex container (display: flex or inline-flex) as flex items, and keeps
// what it measured of them during one layout of the page.
#pragma once

#include <litehtml/litehtml.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "os/browser/FlexStyle.h"

namespace os::browser {

class AnonymousFlexItem;

// One per flex container box, used on the page's UI thread while the page is laid out.
//
// Measuring an item means laying it out, and an item may be a flex container measuring items of its own: each
// measurement of an item is kept until the next layout of the page starts (Forget), so that nested containers
// measure each item a bounded number of times per layout instead of a number that multiplies at every level.
class FlexLayout {
public:
    FlexLayout();
    ~FlexLayout();
    FlexLayout(const FlexLayout&) = delete;
    FlexLayout& operator=(const FlexLayout&) = delete;

    void SetStyle(const FlexContainerStyle& style) { m_style = style; }
    const FlexContainerStyle& Style() const { return m_style; }

    // litehtml's render for the container: places its margin box's top left corner at (x, y) in its parent's
    // content box, within `maxWidth`, and returns its preferred outer width.
    int Render(litehtml::html_tag& container, int x, int y, int maxWidth, bool secondPass);
    // The container's baseline as litehtml counts it: from the bottom of its margin box up.
    int Baseline(litehtml::html_tag& container) const;
    // Drops every measurement: a new layout of the page begins.
    void Forget();

    // A width or height of a Key that is not a number of pixels: the item's own, or auto whatever it says.
    static constexpr int kAsStyled = -1;
    static constexpr int kAuto = -2;
    struct Key {
        int available; // the width the item was offered
        int width; // the content width it was given, or kAsStyled, or kAuto
        int height; // the content height it was given, or kAsStyled, or kAuto
        bool operator==(const Key& other) const
        {
            return available == other.available && width == other.width && height == other.height;
        }
    };
    struct Measure {
        Key key;
        int preferred; // what render returned, less the item's margins, padding and borders
        int width; // the content box it got
        int height;
    };

private:
    struct Record {
        std::vector<Measure> measures;
        Key last{-2, -2, -2};
    };

    friend class FlexPass;

    // What a layout of an item is for: its sizes only; the item laid out that way (as it may already be); or a
    // layout made anew.
    enum class Use { Sizes, Layout, NewLayout };
    Measure LayOut(litehtml::html_tag& item, const Key& key, Use use);
    AnonymousFlexItem& Anonymous(std::size_t index, const litehtml::element::ptr& container);

    FlexContainerStyle m_style;
    std::unordered_map<const litehtml::element*, Record> m_records;
    std::vector<std::shared_ptr<AnonymousFlexItem>> m_anonymous;
    std::size_t m_anonymousUsed = 0;
    // The first item of the first line, whose baseline is the container's; set by each layout.
    litehtml::element* m_firstItem = nullptr;
};

} // namespace os::browser
