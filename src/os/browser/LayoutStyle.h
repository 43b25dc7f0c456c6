// LayoutStyle: what the engine completes in the computed style litehtml gives an element box before layout
// (units and keywords litehtml does not know, box-sizing of heights), and the length arithmetic its own layout
// code shares.
#pragma once

#include <litehtml/litehtml.h>

namespace os::browser {

// Pixels of `length` in `box` (em and ex of its font, rem, viewport units ...); a percentage is of
// `percentBase`. Bounded, whatever the length says.
int LengthInPixels(const litehtml::css_length& length, const litehtml::html_tag& box, int percentBase);

// Runs once litehtml styled `box`: a position keyword litehtml does not know (sticky) leaves the box in the flow
// instead of making it fixed, and lengths in ex become the pixels of the box's font's x-height.
void CompleteLayoutStyle(litehtml::html_tag& box);

// The font weight of `box` as its style gives it, 100 to 900 (litehtml makes every number below 800 normal):
// takes the box's font again when litehtml picked the wrong weight.
void CompleteFont(litehtml::html_tag& box);

// litehtml's predefined height (the content height a box's css height gives it, `definite` and `height` as
// litehtml computed them) corrected for box-sizing: border-box counts padding and borders in the css height.
bool ContentBoxHeight(const litehtml::html_tag& box, bool definite, int& height);
// The css height that gives `box` a content box `height` high, by the rule above.
int CssHeightForContent(const litehtml::html_tag& box, int height);

} // namespace os::browser
