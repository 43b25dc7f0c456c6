// getComputedStyle: values read from the laid-out page, written as a browser writes them. The expected values
// are what Chromium gave for the same page at the same size.
#include "PageHarness.h"

#include <gtest/gtest.h>

using namespace browsertest;

namespace {

std::string Computed(PageHarness& page, const std::string& id, const std::string& property)
{
    return page.Eval("getComputedStyle(document.getElementById('" + id + "')).getPropertyValue('" + property + "')");
}

TEST(ComputedStyleTest, ValuesAreThoseABrowserComputesForThePage)
{
    PageHarness page(400, 300);
    ASSERT_TRUE(page.Load(FixtureUrl("computed.html")));
    struct Case {
        const char* id;
        const char* property;
        const char* value;
    };
    const Case cases[] = {
        // Lengths in px, from the layout.
        {"card", "width", "200px"},
        {"card", "height", "50px"},
        {"card", "padding-top", "10px"},
        {"card", "padding-left", "20px"},
        {"card", "margin-top", "5px"},
        {"card", "margin-left", "7px"},
        {"card", "border-top-width", "3px"},
        {"card", "border-left-style", "solid"},
        {"em", "font-size", "32px"},
        {"card", "font-size", "16px"},
        {"sized", "width", "100px"}, // border-box: the width given, padding and border within it
        {"sized", "border-top-width", "2px"},
        {"sized", "box-sizing", "border-box"},
        {"noborder", "border-top-width", "0px"}, // a width without a style draws no border
        {"noborder", "border-top-style", "none"},
        {"em", "width", "auto"},
        {"inline", "width", "auto"},
        {"inline", "height", "auto"},
        // Colours as rgb()/rgba(); currentColor, inheritance and a colour the page got wrong.
        {"card", "border-right-color", "rgb(0, 128, 255)"},
        {"card", "background-color", "rgba(255, 0, 0, 0.5)"},
        {"card", "color", "rgb(51, 51, 51)"},
        {"sized", "border-top-color", "rgb(255, 0, 0)"},
        {"current", "color", "rgb(0, 128, 0)"},
        {"current", "border-top-color", "rgb(0, 128, 0)"},
        {"current", "border-top-width", "1px"},
        {"current", "background-color", "rgba(0, 0, 0, 0)"},
        {"bad", "color", "rgb(51, 51, 51)"},
        // Keywords and numbers.
        {"card", "position", "relative"},
        {"card", "z-index", "3"},
        {"card", "opacity", "0.25"},
        {"card", "overflow", "hidden"},
        {"card", "display", "block"},
        {"em", "display", "inline"},
        {"em", "font-weight", "600"},
        {"b1", "font-weight", "700"},
        {"b2", "font-weight", "900"},
        {"b3", "font-weight", "400"},
        {"hidden", "display", "none"},
        {"hidden", "width", "40px"}, // not rendered: what the style says
        {"in-hidden", "display", "inline"},
        {"in-hidden", "width", "auto"},
        {"inv", "visibility", "hidden"},
        {"in-inv", "visibility", "hidden"},
        {"floated", "display", "block"},
        {"floated", "float", "left"},
        {"abs", "display", "flex"},
        {"abs", "position", "absolute"},
        {"abs", "z-index", "auto"},
        // Flexible boxes.
        {"flexbox", "display", "flex"},
        {"flexbox", "flex-direction", "column"},
        {"flexbox", "justify-content", "space-between"},
        {"flexbox", "flex-wrap", "nowrap"},
        {"flexbox", "align-items", "normal"},
        {"item", "flex-grow", "2"},
        {"item", "flex-shrink", "1"},
        {"item", "flex-basis", "0%"},
        {"item", "order", "0"},
        {"item", "align-self", "auto"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Computed(page, c.id, c.property), c.value) << c.id << " " << c.property;

    ExpectEvals(page, {
        {"getComputedStyle(document.getElementById('card')).backgroundColor", "rgba(255, 0, 0, 0.5)"},
        {"getComputedStyle(document.getElementById('card'))['border-top-width']", "3px"},
        {"typeof getComputedStyle(document.getElementById('card')).notAProperty", "undefined"},
        {"getComputedStyle(document.getElementById('card')).getPropertyValue('letter-spacing')", ""},
        // The object is live: it reads the style as it is now.
        {"var cs = getComputedStyle(document.getElementById('card')); var before = cs.width;"
         "document.getElementById('card').style.width = '120px'; before + ' ' + cs.width",
         "200px 120px"},
        // An element out of the document has no computed values.
        {"getComputedStyle(document.createElement('div')).display", ""},
        {"try { getComputedStyle(document.createTextNode('x')); 'computed' } catch (e) { e.name }", "TypeError"},
        {"try { getComputedStyle(document.body).width = '1px'; 'set' } catch (e) { e.name }", "NoModificationAllowedError"},
    });
}

} // namespace
