// Rounded boxes follow CSS's rule for corners that would overlap: all radii shrink by one factor, the one
// that makes the tightest side fit; inner edges and shadows derive their radii from the outer ones.
#include <gtest/gtest.h>

#include "os/browser/RoundedBox.h"

using os::browser::CornerRadii;
using os::browser::RoundedBox;
using os::browser::SideWidths;

namespace {

CornerRadii All(double radius)
{
    return {radius, radius, radius, radius, radius, radius, radius, radius};
}

TEST(RoundedBoxTest, OverlappingRadiiShrinkTogether)
{
    struct Case {
        const char* what;
        double width, height;
        CornerRadii radii;
        CornerRadii expected;
    };
    const Case cases[] = {
        // A pill: 999px on a 100x20 box becomes half its height everywhere.
        {"pill", 100, 20, All(999), All(10)},
        {"radii that fit stay", 100, 100, All(10), All(10)},
        {"circle", 80, 80, All(40), All(40)},
        // The top side needs 80+40 of 100: every radius, not only the top ones, is scaled by 100/120.
        {"uneven top", 100, 200, {80, 80, 40, 40, 0, 0, 0, 0}, {80 / 1.2, 80 / 1.2, 40 / 1.2, 40 / 1.2, 0, 0, 0, 0}},
        {"one corner only", 50, 50, {0, 0, 0, 0, 70, 70, 0, 0}, {0, 0, 0, 0, 50, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        RoundedBox box(0, 0, c.width, c.height, c.radii);
        const CornerRadii& r = box.Radii();
        const CornerRadii& e = c.expected;
        EXPECT_NEAR(r.topLeftX, e.topLeftX, 1e-9) << c.what;
        EXPECT_NEAR(r.topLeftY, e.topLeftY, 1e-9) << c.what;
        EXPECT_NEAR(r.topRightX, e.topRightX, 1e-9) << c.what;
        EXPECT_NEAR(r.bottomRightX, e.bottomRightX, 1e-9) << c.what;
        EXPECT_NEAR(r.bottomRightY, e.bottomRightY, 1e-9) << c.what;
        EXPECT_NEAR(r.bottomLeftY, e.bottomLeftY, 1e-9) << c.what;
    }
}

TEST(RoundedBoxTest, InnerEdgesAndSpreadShapesFollowTheCorners)
{
    RoundedBox box(0, 0, 100, 60, All(20));
    // A border 4px wide at the top and 8px at the left leaves corners of 16 by 12 inside.
    RoundedBox inner = box.Shrunk(SideWidths{8, 4, 0, 0});
    EXPECT_EQ(inner.X(), 8);
    EXPECT_EQ(inner.Width(), 92);
    EXPECT_NEAR(inner.Radii().topLeftX, 12, 1e-9);
    EXPECT_NEAR(inner.Radii().topLeftY, 16, 1e-9);
    EXPECT_NEAR(inner.Radii().topRightX, 20, 1e-9);
    // Borders wider than a radius leave a square inner corner.
    EXPECT_EQ(box.Shrunk(SideWidths{30, 30, 0, 0}).Radii().topLeftX, 0);
    // A shadow spread grows round corners with it and keeps square ones square.
    RoundedBox mixed(0, 0, 100, 100, {10, 10, 0, 0, 10, 10, 0, 0});
    RoundedBox spread = mixed.Spread(5);
    EXPECT_EQ(spread.X(), -5);
    EXPECT_EQ(spread.Width(), 110);
    EXPECT_NEAR(spread.Radii().topLeftX, 15, 1e-9);
    EXPECT_EQ(spread.Radii().topRightX, 0);
}

TEST(RoundedBoxTest, PointsInTheCutCornersAreOutside)
{
    RoundedBox circle(0, 0, 80, 80, All(999));
    EXPECT_TRUE(circle.Contains(40, 40));
    EXPECT_TRUE(circle.Contains(40, 1));
    EXPECT_FALSE(circle.Contains(3, 3));
    EXPECT_FALSE(circle.Contains(77, 77));
    EXPECT_FALSE(circle.Contains(80, 40));
}

} // namespace
