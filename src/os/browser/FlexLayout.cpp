/*
 * Lays out a flex container's items along the steps of CSS flexbox. A FlexLayout stays with its
 * container and caches, for each item, the layouts it has measured. Each Render makes a FlexPass,
 * whose Run collects the items (runs of text go into reused anonymous items), settles the
 * container's width and height, and finds each item's base size. It then breaks the items into
 * lines, resolves flexible lengths, sizes and aligns across the lines, and lays out and places
 * every item. Every measurement goes through LayOut, which renders an item at a forced size and
 * keeps the result under that key until Forget.
 */
#include "os/browser/FlexLayout.h"

#include <litehtml/el_text.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "os/browser/AnonymousFlexItem.h"
#include "os/browser/CssCalc.h"
#include "os/browser/FlexBox.h"
#include "os/browser/LayoutStyle.h"
#include "os/browser/TagAccess.h"

namespace os::browser {

namespace {

// The width offered to an item to measure its widest layout: wider than any page, and small enough that the
// sizes of many items add up far from the int range.
constexpr int kUnbounded = 1 << 20;
// 2^24 px: the bound that ToPixels clamps to, and the size that stands for "no maximum".
constexpr double kLargest = 1 << 24;

int ToPixels(double value)
{
    // NaN and infinities become 0. Clamping before the cast keeps the int in range; lround rounds
    // halves away from zero, so 2.5 gives 3.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, -kLargest, kLargest)));
}

// Pixels of a flex basis or gap; a percentage, also one in a math function, is of `percentBase`.
int FlexLengthInPixels(const FlexLength& length, const litehtml::html_tag& box, int percentBase)
{
    // A plain length resolves at once; a math function is evaluated with the same percentage base,
    // and one that cannot be evaluated gives 0.
    if (length.math.empty())
        return LengthInPixels(length.length, box, percentBase);
    CalcContext context;
    context.percentBase = percentBase;
    CalcResult result = EvaluateCalc(length.math, context);
    return result.outcome == CalcResult::Outcome::Done ? ToPixels(result.value) : 0;
}

bool IsAutoOrMissing(const char* value)
{
    // Null, an empty value, a value of spaces only, or one that starts with "auto" after leading
    // spaces all count as auto.
    if (!value)
        return true;
    while (*value == ' ')
        ++value;
    return std::strncmp(value, "auto", 4) == 0 || *value == '\0';
}

// Flex items are blocks (or tables) whatever their display, and do not float.
void Blockify(litehtml::html_tag& box)
{
    litehtml::style_display& display = TagAccess::Display(box);
    // inline-table becomes table; block, table, list-item and none are kept; any other display
    // becomes block.
    switch (display) {
    case litehtml::display_inline_table:
        display = litehtml::display_table;
        break;
    case litehtml::display_block:
    case litehtml::display_table:
    case litehtml::display_list_item:
    case litehtml::display_none:
        break;
    default:
        display = litehtml::display_block;
        break;
    }
    // The float is cleared whatever the display was.
    TagAccess::Float(box) = litehtml::float_none;
}

// Gives a box a css width and height for one layout, in its box-sizing, and takes its own back afterwards.
class ForcedSize {
public:
    // The constructor saves the box's css width and height and the destructor puts them back, so
    // the forced size lasts for one render only. kAuto makes a length auto. A size of 0 or more is
    // a content size; under border-box, padding and borders are added: width 100 with padding 10
    // and border 1 on each side gives a css width of 122.
    ForcedSize(litehtml::html_tag& box, int width, int height)
        : m_box(box), m_width(TagAccess::CssWidth(box)), m_height(TagAccess::CssHeight(box))
    {
        bool borderBox = TagAccess::BoxSizing(box) == litehtml::box_sizing_border_box;
        if (width == FlexLayout::kAuto)
            TagAccess::CssWidth(box).predef(0);
        if (height == FlexLayout::kAuto)
            TagAccess::CssHeight(box).predef(0);
        if (width >= 0) {
            int extra = borderBox ? box.padding_left() + box.padding_right() + box.border_left() + box.border_right() : 0;
            TagAccess::CssWidth(box).set_value(static_cast<float>(width + extra), litehtml::css_units_px);
        }
        if (height >= 0)
            TagAccess::CssHeight(box).set_value(static_cast<float>(CssHeightForContent(box, height)),
                                                litehtml::css_units_px);
    }
    ~ForcedSize()
    {
        TagAccess::CssWidth(m_box) = m_width;
        TagAccess::CssHeight(m_box) = m_height;
    }
    ForcedSize(const ForcedSize&) = delete;
    ForcedSize& operator=(const ForcedSize&) = delete;

private:
    litehtml::html_tag& m_box;
    litehtml::css_length m_width;
    litehtml::css_length m_height;
};

} // namespace

// One layout of one flex container: its items, their lines, their sizes and places.
class FlexPass {
public:
    // The pass borrows the layout's style and fixes the direction once: in a row the main axis is
    // the width, in a column the height.
    FlexPass(FlexLayout& layout, litehtml::html_tag& container)
        : m_layout(layout), m_container(container), m_style(layout.Style()), m_row(m_style.IsRow())
    {
    }
    int Run(int x, int y, int maxWidth, bool secondPass);

private:
    // Sizes along the main axis are content-box sizes, kept as doubles while lines are resolved
    // and rounded into mainSize afterwards.
    struct Item {
        litehtml::html_tag* box = nullptr;
        AnonymousFlexItem* anonymous = nullptr;
        FlexItemStyle style;
        FlexAlign align = FlexAlign::Stretch;
        // Margins (start, end) along each axis; 0 where auto.
        int marginMain[2] = {0, 0};
        bool autoMain[2] = {false, false};
        int marginCross[2] = {0, 0};
        bool autoCross[2] = {false, false};
        int extraMain = 0; // padding and borders along the main axis
        int extraCross = 0;
        // The flex base size: from flex-basis, the specified size or the content.
        double base = 0;
        double minMain = 0;
        double maxMain = kLargest;
        // The base size clamped into [minMain, maxMain]; it decides line breaks and whether the
        // line grows or shrinks.
        double hypothetical = 0;
        // The main size the flexible-length rounds settle on.
        double target = 0;
        bool frozen = false;
        int mainSize = 0; // content box
        int crossSize = 0;
        // Compared with crossSize when the item is placed, to tell whether the layout made while
        // measuring can stand.
        int laidOutCross = -1; // the cross size laid out at mainSize without a forced height
        bool stretched = false;
        double mainPos = 0; // border box start, from the main start of the content box
        double crossPos = 0;
        int ascent = 0; // from the cross start of the margin box to the first baseline
        // Measured once per pass; -1 until then.
        int maxContent = -1;
        int minContent = -1;

        // OuterMain(0) gives the margins, padding and borders alone, which the free-space sums
        // use.
        int OuterMain(double size) const { return ToPixels(size) + extraMain + marginMain[0] + marginMain[1]; }
        int OuterCross() const { return crossSize + extraCross + marginCross[0] + marginCross[1]; }
    };
    // A line holds the items in [begin, end) of the order-sorted item list.
    struct Line {
        std::size_t begin = 0;
        std::size_t end = 0;
        int cross = 0;
        double crossPos = 0;
        int ascent = 0;
    };

    void CollectItems();
    void SetUpItem(Item& item, int percentBase);
    int MaxContentWidth(Item& item);
    int MinContentWidth(Item& item);
    int HeightAtWidth(Item& item, int width);
    // A size from the item's width or height property, as a content size; -1 when auto or not resolvable.
    int SpecifiedSize(Item& item, bool width, int percentBase) const;
    int MinSize(Item& item, bool width, int percentBase) const;
    int MaxSize(Item& item, bool width, int percentBase) const;
    void IntrinsicWidths(int& minContent, int& maxContent);
    void ColumnCrossSizes();
    void BaseSizes();
    void BreakLines();
    void ResolveLengths(Line& line);
    void CrossSizes();
    void AlignLines();
    void AlignItems(Line& line);
    void JustifyLine(const Line& line);
    void PlaceItems();
    void PlaceAbsolutes();

    FlexLayout& m_layout;
    litehtml::html_tag& m_container;
    const FlexContainerStyle& m_style;
    const bool m_row;
    std::vector<Item> m_items;
    std::vector<litehtml::html_tag*> m_absolutes;
    std::vector<Line> m_lines;
    int m_innerWidth = 0;
    int m_innerHeight = -1; // -1 while indefinite
    int m_mainGap = 0;
    int m_crossGap = 0;

    // In a column the main size is the height, which may be -1 until Run settles it.
    int MainInner() const { return m_row ? m_innerWidth : m_innerHeight; }
    int CrossInner() const { return m_row ? m_innerHeight : m_innerWidth; }
};

FlexLayout::FlexLayout() = default;
FlexLayout::~FlexLayout() = default;

// Each item's cached measures go; anonymous items are kept and restyled, so a later pass reuses
// them.
void FlexLayout::Forget()
{
    m_records.clear();
    for (const auto& anonymous : m_anonymous)
        anonymous->Restyle();
}

// Anonymous items are handed out by index and the list only grows, so while the runs of text keep
// their order, each run meets the same object in each pass.
AnonymousFlexItem& FlexLayout::Anonymous(std::size_t index, const litehtml::element::ptr& container)
{
    while (m_anonymous.size() <= index)
        m_anonymous.push_back(std::make_shared<AnonymousFlexItem>(container->get_document(), container));
    return *m_anonymous[index];
}

FlexLayout::Measure FlexLayout::LayOut(litehtml::html_tag& item, const Key& requested, Use use)
{
    // Widths near the unbounded one are all the same to a layout: one key for them, so that a container
    // measured inside a container measured inside ... does not give each item a new width at every level.
    auto bounded = [](int size) {
        // Trace with kUnbounded 1048576: 786432 and above become 1048576; 393216 to 655360 become
        // 524288; anything else stays. The height is used as it is.
        if (size >= kUnbounded / 4 * 3)
            return kUnbounded;
        return size >= kUnbounded / 8 * 3 && size <= kUnbounded / 8 * 5 ? kUnbounded / 2 : size;
    };
    const Key key{bounded(requested.available), bounded(requested.width), requested.height};
    Record& record = m_records[&item];
    auto found = std::find_if(record.measures.begin(), record.measures.end(),
                              [&](const Measure& measure) { return measure.key == key; });
    // A Sizes call takes any cached match. A Layout call takes it only if the item's last render
    // was at this key, since the box's positions are from that render. NewLayout always renders
    // again.
    if (found != record.measures.end() && (use == Use::Sizes || (use == Use::Layout && record.last == key)))
        return *found;
    int returned = 0;
    {
        // Outlines first, so that a border-box size is turned into a content size with the same padding the
        // layout will use.
        item.calc_outlines(key.available);
        // The forced size ends with this scope, so the box keeps its positions but gets back its
        // own css width and height.
        ForcedSize forced(item, key.width, key.height);
        returned = item.render(0, 0, key.available);
    }
    const litehtml::position& position = item.get_position();
    // The preferred width is what render returned, less the content margins on both sides and at
    // least 0.
    Measure measure{key, std::max(0, returned - item.content_margins_left() - item.content_margins_right()),
                    position.width, position.height};
    // A render at a cached key replaces that entry, so each key has one entry per item.
    record.last = key;
    if (found != record.measures.end())
        *found = measure;
    else
        record.measures.push_back(measure);
    return measure;
}

int FlexLayout::Render(litehtml::html_tag& container, int x, int y, int maxWidth, bool secondPass)
{
    // Anonymous items are counted out again from index 0 each layout.
    m_anonymousUsed = 0;
    FlexPass pass(*this, container);
    return pass.Run(x, y, maxWidth, secondPass);
}

int FlexLayout::Baseline(litehtml::html_tag& container) const
{
    const litehtml::position& box = container.get_position();
    // The baseline is returned as a distance up from the bottom of the container's margin box, as
    // get_base_line is read for the item as well.
    int bottom = box.height + container.padding_bottom() + container.border_bottom() + container.margin_bottom();
    litehtml::element* item = m_firstItem;
    if (!item)
        return container.content_margins_bottom();
    // The first item's baseline, counted from the container's content top, from the item's place
    // and its own baseline.
    int baselineFromTop = item->top() + item->height() - item->get_base_line();
    return bottom - baselineFromTop;
}

// Consecutive text children gather in `words`; any other child closes the run before it is looked
// at.
void FlexPass::CollectItems()
{
    litehtml::element::ptr self = m_container.shared_from_this();
    std::vector<litehtml::element::ptr> words;
    // White space between items, and at either end of a run of text, is not laid out: nothing may find or draw
    // it where it was before.
    auto leaveOut = [](const litehtml::element::ptr& word) {
        word->skip(true);
        word->get_position() = litehtml::position();
        TagAccess::PlacedIn(*word) = nullptr;
    };
    // Trace: words [space, "a", space, "b", space] give `first` at "a" and `last.base()` at the
    // final space, so both end spaces are left out and the anonymous item gets ["a", space, "b"].
    // A run of spaces only is left out whole and adds no item.
    auto closeRun = [&] {
        auto first = std::find_if(words.begin(), words.end(), [](const auto& word) { return !word->is_white_space(); });
        auto last = std::find_if(words.rbegin(), words.rend(), [](const auto& word) { return !word->is_white_space(); });
        std::for_each(words.begin(), first, leaveOut);
        if (first != words.end()) {
            std::for_each(words.rbegin(), last, leaveOut);
            AnonymousFlexItem& anonymous = m_layout.Anonymous(m_layout.m_anonymousUsed++, self);
            anonymous.Assign(std::vector<litehtml::element::ptr>(first, last.base()));
            Item item;
            item.box = &anonymous;
            item.anonymous = &anonymous;
            m_items.push_back(item);
        }
        words.clear();
    };
    for (const auto& child : TagAccess::Children(m_container)) {
        if (dynamic_cast<litehtml::el_text*>(child.get())) {
            words.push_back(child);
            continue;
        }
        closeRun();
        auto* box = dynamic_cast<litehtml::html_tag*>(child.get());
        // Children that are not html_tag elements, and those with display none, are no items at
        // all.
        if (!box || box->get_display() == litehtml::display_none)
            continue;
        litehtml::element_position position = box->get_element_position();
        // Absolutely and fixed positioned children are laid out apart, in PlaceAbsolutes.
        if (position == litehtml::element_position_absolute || position == litehtml::element_position_fixed) {
            m_absolutes.push_back(box);
            continue;
        }
        // Once an item, the child is blockified and marked as a flex item, so it starts its own
        // formatting context.
        Blockify(*box);
        if (auto* flexBox = dynamic_cast<FlexBox*>(box))
            flexBox->SetFlexItem(true);
        Item item;
        item.box = box;
        item.style = ParseFlexItemStyle([box](const char* name) { return box->get_style_property(name, false, nullptr); });
        m_items.push_back(item);
    }
    closeRun();
    // Stable, so items with the same order keep document order.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const Item& a, const Item& b) { return a.style.order < b.style.order; });
    for (Item& item : m_items) {
        FlexAlign align = item.style.alignSelf == FlexAlign::Auto ? m_style.alignItems : item.style.alignSelf;
        // Baselines line up along rows; in a column they are the start.
        item.align = align == FlexAlign::Baseline && !m_row ? FlexAlign::Start : align;
    }
}

// Outlines are calculated first so that percentage margins and padding resolve against
// `percentBase`. Auto margins are kept as 0 with a flag, for JustifyLine and AlignItems to share
// out later.
void FlexPass::SetUpItem(Item& item, int percentBase)
{
    litehtml::html_tag& box = *item.box;
    box.calc_outlines(percentBase);
    const litehtml::css_margins& css = TagAccess::CssMargins(box);
    litehtml::margins margins = box.get_margins();
    int horizontal = box.padding_left() + box.padding_right() + box.border_left() + box.border_right();
    int vertical = box.padding_top() + box.padding_bottom() + box.border_top() + box.border_bottom();
    int left[2] = {margins.left, margins.right};
    bool autoLeft[2] = {css.left.is_predefined(), css.right.is_predefined()};
    int top[2] = {margins.top, margins.bottom};
    bool autoTop[2] = {css.top.is_predefined(), css.bottom.is_predefined()};
    for (int side = 0; side < 2; ++side) {
        item.marginMain[side] = m_row ? left[side] : top[side];
        item.autoMain[side] = m_row ? autoLeft[side] : autoTop[side];
        item.marginCross[side] = m_row ? top[side] : left[side];
        item.autoCross[side] = m_row ? autoTop[side] : autoLeft[side];
        if (item.autoMain[side])
            item.marginMain[side] = 0;
        if (item.autoCross[side])
            item.marginCross[side] = 0;
    }
    item.extraMain = m_row ? horizontal : vertical;
    item.extraCross = m_row ? vertical : horizontal;
}

int FlexPass::MaxContentWidth(Item& item)
{
    if (item.maxContent >= 0)
        return item.maxContent;
    // Laid out at the unbounded width for its widest layout.
    int width = m_layout.LayOut(*item.box, {kUnbounded, FlexLayout::kAuto, FlexLayout::kAsStyled}, FlexLayout::Use::Sizes).preferred;
    // A box whose content takes a share of the width offered (a percentage, a table 100% wide) reports a share
    // of the unbounded width: its widest layout is then the one it takes in the container.
    if (width > std::max(m_innerWidth, kUnbounded / 16) &&
        m_layout.LayOut(*item.box, {kUnbounded / 2, FlexLayout::kAuto, FlexLayout::kAsStyled}, FlexLayout::Use::Sizes).preferred != width)
        width = m_layout.LayOut(*item.box, {m_innerWidth, FlexLayout::kAuto, FlexLayout::kAsStyled}, FlexLayout::Use::Sizes).preferred;
    item.maxContent = width;
    return width;
}

int FlexPass::MinContentWidth(Item& item)
{
    // Laid out at width 0 for its narrowest layout; cached for the pass like the widest one.
    if (item.minContent < 0)
        item.minContent = m_layout.LayOut(*item.box, {0, FlexLayout::kAuto, FlexLayout::kAsStyled}, FlexLayout::Use::Sizes).preferred;
    return item.minContent;
}

int FlexPass::HeightAtWidth(Item& item, int width)
{
    // The width is forced and the height left auto, the same key PlaceItems builds for a column
    // item that keeps its measured height.
    return m_layout.LayOut(*item.box, {m_innerWidth, std::max(0, width), FlexLayout::kAuto}, FlexLayout::Use::Sizes).height;
}

int FlexPass::SpecifiedSize(Item& item, bool width, int percentBase) const
{
    litehtml::html_tag& box = *item.box;
    const litehtml::css_length& length = width ? TagAccess::CssWidth(box) : TagAccess::CssHeight(box);
    // Auto, or a percentage of an indefinite base (-1), gives -1; the result is never negative.
    if (length.is_predefined() || (length.units() == litehtml::css_units_percentage && percentBase < 0))
        return -1;
    int size = LengthInPixels(length, box, percentBase);
    // A border-box length loses the padding and borders of its axis; `width == m_row` tells
    // whether that axis is the main one.
    if (TagAccess::BoxSizing(box) == litehtml::box_sizing_border_box)
        size -= (width == m_row) ? item.extraMain : item.extraCross;
    return std::max(0, size);
}

int FlexPass::MinSize(Item& item, bool width, int percentBase) const
{
    litehtml::html_tag& box = *item.box;
    const litehtml::css_length& length = width ? TagAccess::CssMinWidth(box) : TagAccess::CssMinHeight(box);
    // With no min length, or a percentage of an indefinite base, the minimum is 0.
    if (length.is_predefined() || (length.units() == litehtml::css_units_percentage && percentBase < 0))
        return 0;
    int size = LengthInPixels(length, box, percentBase);
    if (TagAccess::BoxSizing(box) == litehtml::box_sizing_border_box)
        size -= (width == m_row) ? item.extraMain : item.extraCross;
    return std::max(0, size);
}

int FlexPass::MaxSize(Item& item, bool width, int percentBase) const
{
    litehtml::html_tag& box = *item.box;
    const litehtml::css_length& length = width ? TagAccess::CssMaxWidth(box) : TagAccess::CssMaxHeight(box);
    // With no max length the maximum is kLargest.
    if (length.is_predefined() || (length.units() == litehtml::css_units_percentage && percentBase < 0))
        return static_cast<int>(kLargest);
    int size = LengthInPixels(length, box, percentBase);
    if (TagAccess::BoxSizing(box) == litehtml::box_sizing_border_box)
        size -= (width == m_row) ? item.extraMain : item.extraCross;
    return std::max(0, size);
}

// The container's narrowest and widest content widths, from its items' contributions.
void FlexPass::IntrinsicWidths(int& minContent, int& maxContent)
{
    double sumMin = 0;
    double sumMax = 0;
    double widestMin = 0;
    double widestMax = 0;
    for (Item& item : m_items) {
        int extra = item.box->padding_left() + item.box->padding_right() + item.box->border_left() +
                    item.box->border_right() + (m_row ? item.marginMain[0] + item.marginMain[1]
                                                      : item.marginCross[0] + item.marginCross[1]);
        // Percentage sizes do not resolve here (base -1): the container's width is what is being
        // found.
        int specified = SpecifiedSize(item, true, -1);
        int low = MinSize(item, true, -1);
        int high = std::max(low, MaxSize(item, true, -1));
        // Each item contributes its specified or content width, clamped to its min and max, plus
        // padding, borders and margins.
        double widest = std::clamp(specified >= 0 ? specified : MaxContentWidth(item), low, high) + extra;
        double narrowest = std::clamp(specified >= 0 ? specified : MinContentWidth(item), low, high) + extra;
        sumMin += narrowest;
        sumMax += widest;
        widestMin = std::max(widestMin, narrowest);
        widestMax = std::max(widestMax, widest);
    }
    // Trace for a row: contributions 90 and 130 with a gap of 8 give a widest width of 228.
    double gaps = m_items.size() > 1 ? static_cast<double>(m_mainGap) * (m_items.size() - 1) : 0;
    if (m_row) {
        maxContent = ToPixels(sumMax + gaps);
        // Without wrapping the items stay on one line even at their narrowest, so the narrowest
        // width is their sum; with wrapping each item can take a line of its own, so it is the
        // widest item.
        minContent = ToPixels(m_style.wrap == FlexWrap::NoWrap ? sumMin + gaps : widestMin);
    } else {
        // A column's width is that of its widest item.
        maxContent = ToPixels(widestMax);
        minContent = ToPixels(widestMin);
    }
}

// In a column the cross size (width) comes first: the height of an item depends on it.
void FlexPass::ColumnCrossSizes()
{
    for (Item& item : m_items) {
        int available = std::max(0, m_innerWidth - item.marginCross[0] - item.marginCross[1] - item.extraCross);
        int specified = SpecifiedSize(item, true, m_innerWidth);
        int low = MinSize(item, true, m_innerWidth);
        int high = std::max(low, MaxSize(item, true, m_innerWidth));
        int width = 0;
        // A specified width wins; a stretched item without auto cross margins takes the available
        // width.
        if (specified >= 0) {
            width = specified;
        } else if (item.align == FlexAlign::Stretch && !item.autoCross[0] && !item.autoCross[1]) {
            width = available;
            item.stretched = true;
        } else {
            // Otherwise the width fits the content: max-content 300, min-content 50 and 200
            // available give 200.
            width = std::min(MaxContentWidth(item), std::max(MinContentWidth(item), available));
        }
        item.crossSize = std::clamp(width, low, high);
    }
}

void FlexPass::BaseSizes()
{
    const int mainInner = MainInner();
    for (Item& item : m_items) {
        litehtml::html_tag& box = *item.box;
        const bool borderBox = TagAccess::BoxSizing(box) == litehtml::box_sizing_border_box;
        int specified = SpecifiedSize(item, m_row, mainInner);
        auto contentSize = [&] { return m_row ? MaxContentWidth(item) : HeightAtWidth(item, item.crossSize); };
        const FlexLength& basis = item.style.basis;
        // A definite flex-basis is used when it is not a percentage or the main size is definite.
        if (!basis.IsKeyword() && (!basis.UsesPercent() || mainInner >= 0)) {
            int size = FlexLengthInPixels(basis, box, mainInner);
            // Under border-box the basis includes padding and borders, which come off.
            item.base = std::max(0, size - (borderBox ? item.extraMain : 0));
        } else if (basis.IsKeyword() && basis.length.predef() == kFlexBasisAuto && specified >= 0) {
            item.base = specified;
        } else {
            // Otherwise the content size: the widest width in a row, the height at the item's
            // width in a column.
            item.base = contentSize();
        }
        item.maxMain = MaxSize(item, m_row, mainInner);
        const char* minProperty = box.get_style_property(m_row ? "min-width" : "min-height", false, nullptr);
        // An explicit min-width or min-height is used as it is.
        if (!IsAutoOrMissing(minProperty)) {
            item.minMain = MinSize(item, m_row, mainInner);
        } else if (item.anonymous || TagAccess::Overflow(box) == litehtml::overflow_visible) {
            // An item does not get narrower than its content unless it clips it.
            int content = m_row ? MinContentWidth(item) : HeightAtWidth(item, item.crossSize);
            if (specified >= 0)
                content = std::min(content, specified);
            item.minMain = std::min<double>(content, item.maxMain);
        } else {
            item.minMain = 0;
        }
        // The max never falls below the min, so the clamp below has a valid range.
        item.maxMain = std::max(item.maxMain, item.minMain);
        item.hypothetical = std::clamp(item.base, item.minMain, item.maxMain);
    }
}

void FlexPass::BreakLines()
{
    const int mainInner = MainInner();
    // One line when wrapping is off or the main size is indefinite (a column of auto height).
    const bool single = m_style.wrap == FlexWrap::NoWrap || mainInner < 0;
    Line line;
    double used = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        double outer = m_items[i].OuterMain(m_items[i].hypothetical);
        // A line breaks before an item that would not fit with its gap, but never before the
        // line's first item, so each line has at least one item. Trace: main size 300, gap 10,
        // outer sizes 120, 120, 120: 120, then 250, then 380 > 300, so the lines are [0, 2) and
        // [2, 3).
        if (!single && i > line.begin && used + m_mainGap + outer > mainInner) {
            line.end = i;
            m_lines.push_back(line);
            line = Line{};
            line.begin = i;
            used = 0;
        }
        used += (i > line.begin ? m_mainGap : 0) + outer;
    }
    line.end = m_items.size();
    // No items give no lines.
    if (line.end > line.begin)
        m_lines.push_back(line);
}

// Grows or shrinks the items of a line to fill it (the flexible lengths of CSS flexbox).
void FlexPass::ResolveLengths(Line& line)
{
    const int mainInner = MainInner();
    const std::size_t count = line.end - line.begin;
    double hypotheticalSum = static_cast<double>(m_mainGap) * (count ? count - 1 : 0);
    for (std::size_t i = line.begin; i < line.end; ++i)
        hypotheticalSum += m_items[i].OuterMain(m_items[i].hypothetical);
    // With an indefinite main size the items keep their hypothetical sizes.
    if (mainInner < 0) {
        for (std::size_t i = line.begin; i < line.end; ++i)
            m_items[i].target = m_items[i].hypothetical;
        return;
    }
    // The line grows when its hypothetical sizes leave space, and otherwise shrinks.
    const bool growing = hypotheticalSum < mainInner;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& item = m_items[i];
        double factor = growing ? item.style.grow : item.style.shrink;
        // Frozen from the start: items with a zero factor, and items whose base already went past
        // their limit in the direction of the change.
        item.frozen = factor == 0 || (growing && item.base > item.hypothetical) ||
                      (!growing && item.base < item.hypothetical);
        item.target = item.hypothetical;
    }
    auto freeSpace = [&] {
        double space = mainInner - static_cast<double>(m_mainGap) * (count ? count - 1 : 0);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Item& item = m_items[i];
            // Frozen items count at their target, unfrozen ones at their base size.
            space -= item.OuterMain(0) + (item.frozen ? item.target : item.base);
        }
        return space;
    };
    const double initialFree = freeSpace();
    // Every round freezes at least one item.
    for (std::size_t round = 0; round <= count; ++round) {
        double factors = 0;
        double scaledShrink = 0;
        bool anyUnfrozen = false;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Item& item = m_items[i];
            if (item.frozen)
                continue;
            anyUnfrozen = true;
            factors += growing ? item.style.grow : item.style.shrink;
            scaledShrink += item.style.shrink * item.base;
        }
        if (!anyUnfrozen)
            break;
        double free = freeSpace();
        // Factors summing below 1 use only that share of the initial free space: 200 px free and
        // one item with grow 0.5 get 100 px.
        if (factors < 1 && std::abs(initialFree * factors) < std::abs(free))
            free = initialFree * factors;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = m_items[i];
            if (item.frozen)
                continue;
            // Growth is shared by grow factor. Shrinking is weighted by shrink times base size:
            // bases 200 and 100, both shrink 1, with 100 px too much, give 133.3 and 66.7.
            if (growing)
                item.target = item.base + (factors > 0 ? free * item.style.grow / factors : 0);
            else
                item.target = item.base + (scaledShrink > 0 ? free * item.style.shrink * item.base / scaledShrink : 0);
        }
        double violation = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = m_items[i];
            if (item.frozen)
                continue;
            // The total violation is the sum of (clamped - target) over the unfrozen items.
            double clamped = std::clamp(item.target, item.minMain, item.maxMain);
            violation += clamped - item.target;
        }
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = m_items[i];
            if (item.frozen)
                continue;
            double clamped = std::clamp(item.target, item.minMain, item.maxMain);
            // A positive total freezes the items clamped up to their minimum, a negative total
            // those clamped down to their maximum, and zero freezes them all.
            bool freeze = violation == 0 || (violation > 0 && clamped > item.target) ||
                          (violation < 0 && clamped < item.target);
            item.target = clamped;
            item.frozen = freeze;
        }
    }
}

void FlexPass::CrossSizes()
{
    for (Line& line : m_lines) {
        int maxOuter = 0;
        int maxAscent = 0;
        int maxDescent = 0;
        bool baseline = false;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = m_items[i];
            if (m_row) {
                int specified = SpecifiedSize(item, false, m_innerHeight);
                int low = MinSize(item, false, m_innerHeight);
                int high = std::max(low, MaxSize(item, false, m_innerHeight));
                // In a row, the item is laid out at its main size with its styled height; that
                // height is its cross size unless a height is specified, clamped to the min and
                // max height.
                int laidOut = m_layout.LayOut(*item.box, {m_innerWidth, item.mainSize, FlexLayout::kAsStyled}, FlexLayout::Use::Layout).height;
                item.laidOutCross = laidOut;
                item.crossSize = std::clamp(specified >= 0 ? specified : laidOut, low, high);
                // The ascent runs from the margin-box top to the first baseline, using the
                // cross-start margin the flex layout uses in place of litehtml's top margin.
                item.ascent = item.box->height() - item.box->get_base_line();
                item.ascent += item.marginCross[0] - item.box->margin_top();
            }
            if (item.align == FlexAlign::Baseline && !item.autoCross[0] && !item.autoCross[1]) {
                baseline = true;
                maxAscent = std::max(maxAscent, item.ascent);
                maxDescent = std::max(maxDescent, item.OuterCross() - item.ascent);
            }
            maxOuter = std::max(maxOuter, item.OuterCross());
        }
        line.ascent = maxAscent;
        // The line is as tall as its tallest item, or as its baseline span (highest ascent plus
        // deepest descent) when that is larger.
        line.cross = std::max(maxOuter, baseline ? maxAscent + maxDescent : 0);
    }
    // A single line that does not wrap takes the container's definite cross size as it is.
    if (m_style.wrap == FlexWrap::NoWrap && CrossInner() >= 0 && m_lines.size() == 1)
        m_lines.front().cross = CrossInner();
}

namespace {

// Where the first of `count` boxes starts and what is added between them when `free` space (negative when
// they overflow) is shared out as `how` says; `between` comes in as the gap.
void Distribute(FlexJustify how, double free, std::size_t count, double& start, double& between)
{
    switch (how) {
    case FlexJustify::End:
        // Negative free space moves the boxes past the start for End and Center.
        start = free;
        break;
    case FlexJustify::Center:
        start = free / 2;
        break;
    case FlexJustify::SpaceBetween:
        // Trace: 90 px free for 4 boxes with a 10 px gap gives 40 between. With no positive space,
        // SpaceBetween stays at the start.
        if (free > 0 && count > 1)
            between += free / (count - 1);
        break;
    case FlexJustify::SpaceAround:
        if (free > 0) {
            // Trace: 80 px free for 4 boxes gives a start of 10 and 20 more between; without
            // positive space, SpaceAround and SpaceEvenly centre instead.
            start = free / count / 2;
            between += free / count;
        } else {
            start = free / 2;
        }
        break;
    case FlexJustify::SpaceEvenly:
        if (free > 0) {
            start = free / (count + 1);
            between += free / (count + 1);
        } else {
            start = free / 2;
        }
        break;
    case FlexJustify::Start:
        break;
    }
}

} // namespace

void FlexPass::AlignLines()
{
    double total = static_cast<double>(m_crossGap) * (m_lines.empty() ? 0 : m_lines.size() - 1);
    for (const Line& line : m_lines)
        total += line.cross;
    // Lines get free space only when the cross size is definite.
    double free = CrossInner() >= 0 ? CrossInner() - total : 0;
    double start = 0;
    double between = m_crossGap;
    const std::size_t count = m_lines.size();
    // align-content acts only on wrapping containers; a single line that does not wrap was already
    // sized to the container.
    if (m_style.wrap != FlexWrap::NoWrap && count > 0) {
        switch (m_style.alignContent) {
        case FlexAlign::Stretch:
            if (free > 0) {
                // The free space is shared in whole pixels, carrying the fractions on: 5 px over 2
                // lines adds 2, then 3.
                double extra = free / count;
                double carried = 0;
                for (Line& line : m_lines) {
                    carried += extra;
                    int whole = static_cast<int>(std::floor(carried));
                    line.cross += whole;
                    carried -= whole;
                }
            }
            break;
        case FlexAlign::End:
            Distribute(FlexJustify::End, free, count, start, between);
            break;
        case FlexAlign::Center:
            Distribute(FlexJustify::Center, free, count, start, between);
            break;
        case FlexAlign::SpaceBetween:
            Distribute(FlexJustify::SpaceBetween, free, count, start, between);
            break;
        case FlexAlign::SpaceAround:
            Distribute(FlexJustify::SpaceAround, free, count, start, between);
            break;
        case FlexAlign::SpaceEvenly:
            Distribute(FlexJustify::SpaceEvenly, free, count, start, between);
            break;
        // Start, and values that mean nothing for lines, leave them packed at the start.
        default:
            break;
        }
    }
    double position = start;
    for (Line& line : m_lines) {
        line.crossPos = position;
        position += line.cross + between;
    }
}

void FlexPass::AlignItems(Line& line)
{
    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& item = m_items[i];
        double free = line.cross - item.OuterCross();
        double offset = 0;
        // Auto cross margins take any positive free space, split when both are auto, and
        // align-self is then not used.
        if (item.autoCross[0] || item.autoCross[1]) {
            double share = std::max(0.0, free) / ((item.autoCross[0] && item.autoCross[1]) ? 2 : 1);
            if (item.autoCross[0])
                offset = share;
        } else {
            switch (item.align) {
            case FlexAlign::Stretch: {
                // Only an auto cross size stretches: in a row an auto css height, in a column an
                // item that ColumnCrossSizes stretched.
                bool autoSize = m_row ? TagAccess::CssHeight(*item.box).is_predefined() : item.stretched;
                if (autoSize) {
                    int low = MinSize(item, !m_row, m_row ? m_innerHeight : m_innerWidth);
                    int high = std::max(low, MaxSize(item, !m_row, m_row ? m_innerHeight : m_innerWidth));
                    int size = line.cross - item.marginCross[0] - item.marginCross[1] - item.extraCross;
                    item.crossSize = std::clamp(size, low, high);
                    item.stretched = true;
                }
                break;
            }
            case FlexAlign::End:
                offset = free;
                break;
            case FlexAlign::Center:
                offset = free / 2;
                break;
            case FlexAlign::Baseline:
                // Baseline items move down so that their baselines meet the line's highest ascent.
                offset = line.ascent - item.ascent;
                break;
            default:
                break;
            }
        }
        // crossPos is the item's border-box start: the line's place, the alignment offset and the
        // cross-start margin.
        item.crossPos = line.crossPos + offset + item.marginCross[0];
    }
}

void FlexPass::JustifyLine(const Line& line)
{
    const std::size_t count = line.end - line.begin;
    double used = static_cast<double>(m_mainGap) * (count ? count - 1 : 0);
    int autoMargins = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        const Item& item = m_items[i];
        used += item.target + item.OuterMain(0);
        autoMargins += item.autoMain[0] + item.autoMain[1];
    }
    double free = MainInner() >= 0 ? MainInner() - used : 0;
    double start = 0;
    double between = m_mainGap;
    double perAutoMargin = 0;
    // Positive free space goes to the auto main margins in equal shares and justify-content is not
    // used: 60 px free and an item with both margins auto put 30 on each side and centre it.
    if (free > 0 && autoMargins > 0) {
        perAutoMargin = free / autoMargins;
    } else {
        Distribute(m_style.justify, free, count, start, between);
    }
    double position = start;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& item = m_items[i];
        double before = item.marginMain[0] + (item.autoMain[0] ? perAutoMargin : 0);
        double after = item.marginMain[1] + (item.autoMain[1] ? perAutoMargin : 0);
        item.mainPos = position + before;
        // The next item starts after this one's border box, its end margin and the gap with any
        // distributed space.
        position = item.mainPos + item.target + item.extraMain + after + between;
        // The margins the item ends up with, auto ones included.
        if (item.autoMain[0])
            item.marginMain[0] = ToPixels(before);
        if (item.autoMain[1])
            item.marginMain[1] = ToPixels(after);
    }
}

void FlexPass::PlaceItems()
{
    const int mainInner = MainInner();
    const int crossInner = CrossInner();
    const bool reverseMain = m_style.IsMainReversed();
    const bool reverseCross = m_style.wrap == FlexWrap::WrapReverse;
    bool first = true;
    for (Line& line : m_lines) {
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = m_items[i];
            litehtml::html_tag& box = *item.box;
            // Final layout at the used sizes; an unchanged layout made while measuring stands as it is.
            int width = m_row ? item.mainSize : item.crossSize;
            int height = m_row ? item.crossSize : item.mainSize;
            // A row item keeps its measured layout unless it was stretched to a height other than
            // the one laid out; a column item keeps it when its main size equals its height at its
            // width. The key then matches the one used while measuring, so LayOut can skip
            // rendering again.
            bool asLaidOut = m_row ? (!item.stretched || item.crossSize == item.laidOutCross)
                                   : item.mainSize == HeightAtWidth(item, item.crossSize);
            int asMeasured = m_row ? FlexLayout::kAsStyled : FlexLayout::kAuto;
            FlexLayout::Key key{m_innerWidth, width, asLaidOut ? asMeasured : height};
            // The words of a run move with their box: its layout is made anew each time the words are placed.
            m_layout.LayOut(box, key, item.anonymous ? FlexLayout::Use::NewLayout : FlexLayout::Use::Layout);

            int mainStart = ToPixels(item.mainPos);
            int mainEnd = ToPixels(item.mainPos + item.target + item.extraMain);
            int crossStart = ToPixels(item.crossPos);
            int crossExtent = item.crossSize + item.extraCross;
            // A reversed main axis mirrors the item within the main size: main size 300 and an
            // item at 0 to 100 end up at 200 to 300.
            if (reverseMain)
                std::tie(mainStart, mainEnd) = std::make_pair(mainInner - mainEnd, mainInner - mainStart);
            if (reverseCross)
                crossStart = crossInner - crossStart - crossExtent;
            int left = m_row ? mainStart : crossStart;
            int top = m_row ? crossStart : mainStart;
            litehtml::position& position = box.get_position();
            // litehtml positions the content box, so padding and border are added to the
            // border-box start.
            position.x = left + box.padding_left() + box.border_left();
            position.y = top + box.padding_top() + box.border_top();
            position.width = m_row ? std::max(0, mainEnd - mainStart - item.extraMain) : item.crossSize;
            position.height = m_row ? item.crossSize : std::max(0, mainEnd - mainStart - item.extraMain);
            // The margins litehtml measures the box with: those used along the main axis (auto ones included),
            // the set ones across it.
            litehtml::margins& margins = TagAccess::Margins(box);
            (m_row ? margins.left : margins.top) = item.marginMain[reverseMain ? 1 : 0];
            (m_row ? margins.right : margins.bottom) = item.marginMain[reverseMain ? 0 : 1];
            (m_row ? margins.top : margins.left) = item.marginCross[reverseCross ? 1 : 0];
            (m_row ? margins.bottom : margins.right) = item.marginCross[reverseCross ? 0 : 1];
            box.apply_relative_shift(m_innerWidth);
            if (item.anonymous)
                item.anonymous->PlaceWords();
            // The first item placed (first line, order-sorted) gives the container its baseline.
            if (first)
                m_layout.m_firstItem = &box;
            first = false;
        }
    }
}

void FlexPass::PlaceAbsolutes()
{
    // Out of the flow: laid out at the start of the content box; litehtml moves them to their offsets.
    for (litehtml::html_tag* box : m_absolutes)
        box->render(0, 0, m_innerWidth);
}

int FlexPass::Run(int x, int y, int maxWidth, bool secondPass)
{
    litehtml::html_tag& c = m_container;
    // Cleared first, so that Baseline falls back to the content box when no item is placed.
    m_layout.m_firstItem = nullptr;
    c.calc_outlines(maxWidth);
    // The container's line boxes and floats from an earlier render are dropped: items are placed
    // here, not through litehtml's inline and float layout.
    TagAccess::Boxes(c).clear();
    TagAccess::FloatsLeft(c).clear();
    TagAccess::FloatsRight(c).clear();
    CollectItems();

    const bool borderBox = TagAccess::BoxSizing(c) == litehtml::box_sizing_border_box;
    const int horizontal = c.padding_left() + c.padding_right() + c.border_left() + c.border_right();
    const int available = std::max(0, maxWidth - c.content_margins_left() - c.content_margins_right());
    const bool widthDefinite = !TagAccess::CssWidth(c).is_predefined();
    const litehtml::element_position position = c.get_element_position();
    // A container of auto width that is an inline block, floats, or is absolutely or fixed
    // positioned shrinks to fit, except on a second pass.
    const bool shrinkToFit = !widthDefinite && !secondPass &&
                             (c.get_display() == litehtml::display_inline_block || c.get_float() != litehtml::float_none ||
                              position == litehtml::element_position_absolute ||
                              position == litehtml::element_position_fixed);

    // Gaps along the width resolve against it; what the items measure does not depend on it.
    m_innerWidth = available;
    // A first gap against the available width, only for the intrinsic widths; the final gaps come
    // once the sizes are known.
    m_mainGap = m_row ? FlexLengthInPixels(m_style.columnGap, c, available) : 0;
    for (Item& item : m_items)
        SetUpItem(item, available);
    int minContent = 0;
    int maxContent = 0;
    IntrinsicWidths(minContent, maxContent);

    // A definite width wins; shrink-to-fit takes min(max-content, max(min-content, available)):
    // 150, 400 and 300 give 300. Then max-width, min-width and 0 bound it, in that order.
    int width = available;
    if (widthDefinite)
        width = c.calc_width(maxWidth) - (borderBox ? horizontal : 0);
    else if (shrinkToFit)
        width = std::min(maxContent, std::max(minContent, available));
    int minWidth = LengthInPixels(TagAccess::CssMinWidth(c), c, maxWidth) - (borderBox ? horizontal : 0);
    if (!TagAccess::CssMaxWidth(c).is_predefined())
        width = std::min(width, LengthInPixels(TagAccess::CssMaxWidth(c), c, maxWidth) - (borderBox ? horizontal : 0));
    width = std::max({width, minWidth, 0});
    m_innerWidth = width;

    // The parent's definite height is the base for percentage min and max heights; -1 when it has
    // none.
    int parentHeight = -1;
    if (auto parent = c.parent(); parent && !parent->get_predefined_height(parentHeight))
        parentHeight = -1;
    const int vertical = c.padding_top() + c.padding_bottom() + c.border_top() + c.border_bottom();
    int minHeight = std::max(0, LengthInPixels(TagAccess::CssMinHeight(c), c, std::max(0, parentHeight)) -
                                    (borderBox ? vertical : 0));
    // A percentage min-height of an indefinite height counts as 0.
    if (TagAccess::CssMinHeight(c).units() == litehtml::css_units_percentage && parentHeight < 0)
        minHeight = 0;
    int maxHeight = static_cast<int>(kLargest);
    if (!TagAccess::CssMaxHeight(c).is_predefined() &&
        (TagAccess::CssMaxHeight(c).units() != litehtml::css_units_percentage || parentHeight >= 0))
        maxHeight = std::max(0, LengthInPixels(TagAccess::CssMaxHeight(c), c, std::max(0, parentHeight)) -
                                    (borderBox ? vertical : 0));
    int height = 0;
    // A definite height is clamped by min and max height; without one the height stays -1 until
    // the lines decide it.
    if (c.get_predefined_height(height))
        m_innerHeight = std::clamp(height, minHeight, std::max(minHeight, maxHeight));

    m_mainGap = FlexLengthInPixels(m_row ? m_style.columnGap : m_style.rowGap, c, m_row ? m_innerWidth : std::max(0, m_innerHeight));
    m_crossGap = FlexLengthInPixels(m_row ? m_style.rowGap : m_style.columnGap, c, m_row ? std::max(0, m_innerHeight) : m_innerWidth);
    // A percentage of an indefinite height is no gap.
    if (m_style.rowGap.UsesPercent() && m_innerHeight < 0)
        (m_row ? m_crossGap : m_mainGap) = 0;
    m_mainGap = std::max(0, m_mainGap);
    m_crossGap = std::max(0, m_crossGap);
    // Set up again at the final width, so percentage margins and padding resolve against the width
    // that stands.
    for (Item& item : m_items)
        SetUpItem(item, m_innerWidth);

    if (!m_row)
        ColumnCrossSizes();
    BaseSizes();
    BreakLines();
    // A column of auto height becomes as tall as its items' hypothetical outer sizes plus gaps,
    // within its min and max height, so that flexible lengths resolve against a definite size.
    if (!m_row && m_innerHeight < 0) {
        // A column as high as its content (within its min and max height), which its items then fill.
        double content = static_cast<double>(m_mainGap) * (m_items.empty() ? 0 : m_items.size() - 1);
        for (const Item& item : m_items)
            content += item.OuterMain(item.hypothetical);
        m_innerHeight = std::clamp(ToPixels(content), minHeight, std::max(minHeight, maxHeight));
    }
    for (Line& line : m_lines) {
        ResolveLengths(line);
        for (std::size_t i = line.begin; i < line.end; ++i)
            m_items[i].mainSize = std::max(0, ToPixels(m_items[i].target));
    }
    CrossSizes();
    // A row of auto height becomes as tall as its lines plus gaps; a single line that does not
    // wrap then fills that height, which min-height may make larger than the line.
    if (m_row && m_innerHeight < 0) {
        double content = static_cast<double>(m_crossGap) * (m_lines.empty() ? 0 : m_lines.size() - 1);
        for (const Line& line : m_lines)
            content += line.cross;
        m_innerHeight = std::clamp(ToPixels(content), minHeight, std::max(minHeight, maxHeight));
        if (m_style.wrap == FlexWrap::NoWrap && m_lines.size() == 1)
            m_lines.front().cross = m_innerHeight;
    }
    // Lines are placed before their items, since AlignItems starts from each line's cross
    // position.
    AlignLines();
    for (Line& line : m_lines) {
        AlignItems(line);
        JustifyLine(line);
    }
    PlaceItems();

    // The container's content box takes the inner size and moves to (x, y) past its own margins,
    // padding and borders.
    litehtml::position& box = c.get_position();
    box.width = m_innerWidth;
    box.height = m_innerHeight;
    c.calc_auto_margins(maxWidth);
    box.x = x + c.content_margins_left();
    box.y = y + c.content_margins_top();
    PlaceAbsolutes();

    // What render returns: the inner width when it is definite, otherwise the fit-content width
    // from the items, at least min-width, plus the content margins, which LayOut takes off again
    // when this container is measured as an item.
    int preferred = widthDefinite ? m_innerWidth : std::min(maxContent, std::max(minContent, available));
    preferred = std::max(preferred, minWidth);
    return preferred + c.content_margins_left() + c.content_margins_right();
}

} // namespace os::browser
