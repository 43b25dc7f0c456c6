// FlexStyle: the flex properties of a container and of its items, read from the text of their declarations.
#pragma once

#include <litehtml/litehtml.h>

#include <functional>
#include <string>

namespace os::browser {

enum class FlexDirection { Row, RowReverse, Column, ColumnReverse };
enum class FlexWrap { NoWrap, Wrap, WrapReverse };
// Where free space goes along the main axis of a line (justify-content).
enum class FlexJustify { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
// Cross-axis alignment of items (align-items, align-self) and of lines (align-content). Auto (align-self only)
// takes the container's align-items; Baseline lines up first baselines of a row.
enum class FlexAlign { Auto, Stretch, Start, End, Center, Baseline, SpaceBetween, SpaceAround, SpaceEvenly };

// A length or percentage as litehtml keeps it, or a math function over pixels and percentages ("calc(50% -
// 8px)", "max(10%, 20px)", what the page's CSS values leave of calc() with a percentage in it), worked out
// once the size its percentages refer to is known.
struct FlexLength {
    litehtml::css_length length;
    std::string math; // the math function when there is one; then `length` is unused

    // One of the predefined keywords (flex-basis auto or content) rather than a length.
    bool IsKeyword() const { return math.empty() && length.is_predefined(); }
    // Whether the length depends on the size its percentages refer to.
    bool UsesPercent() const
    {
        return !math.empty() || (!length.is_predefined() && length.units() == litehtml::css_units_percentage);
    }
};

struct FlexContainerStyle {
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::NoWrap;
    FlexJustify justify = FlexJustify::Start;
    FlexAlign alignItems = FlexAlign::Stretch;
    FlexAlign alignContent = FlexAlign::Stretch;
    // Lengths or percentages (of the container's inner size along the same axis); never negative.
    FlexLength rowGap;
    FlexLength columnGap;

    bool IsRow() const { return direction == FlexDirection::Row || direction == FlexDirection::RowReverse; }
    bool IsMainReversed() const
    {
        return direction == FlexDirection::RowReverse || direction == FlexDirection::ColumnReverse;
    }
};

// The predefined values a flex basis may take instead of a length.
enum FlexBasisKeyword { kFlexBasisAuto = 0, kFlexBasisContent = 1 };

struct FlexItemStyle {
    double grow = 0;
    double shrink = 1;
    FlexLength basis; // kFlexBasisAuto, kFlexBasisContent, or a length or percentage
    int order = 0;
    FlexAlign alignSelf = FlexAlign::Auto;

    FlexItemStyle() { basis.length.predef(kFlexBasisAuto); }
};

// The text a box's style gives a property (nullptr when none): the box's get_style_property, not inherited.
using StyleLookup = std::function<const char*(const char* name)>;

// Reads the container properties (flex-direction, flex-wrap, flex-flow, justify-content, align-items,
// align-content, gap, row-gap, column-gap). A value that is not valid for its property leaves its initial value.
FlexContainerStyle ParseFlexContainerStyle(const StyleLookup& lookup);
// Reads the item properties (flex, flex-grow, flex-shrink, flex-basis, order, align-self). A longhand given
// alongside the flex shorthand wins over it.
FlexItemStyle ParseFlexItemStyle(const StyleLookup& lookup);

} // namespace os::browser
