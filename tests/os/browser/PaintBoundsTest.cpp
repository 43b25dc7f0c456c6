// What a hostile page cannot make painting do: a 10,000px blur, ten thousand gradient stops, SVG pictures
// claiming huge sizes or nested past the parser's limit, and images claiming billions of pixels all paint
// (or are refused) in bounded time and memory. The time each took is printed, not asserted.
#include "PageHarness.h"
#include "PixelColor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

class PaintBoundsTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(dir.path() / name, std::ios::binary) << content;
    }
    // Loads and paints the page, printing how long that took.
    void LoadAndPaint(const std::string& html, const char* what)
    {
        Write("page.html", html);
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(page.Load(FileUrl(dir.path() / "page.html")));
        pixels = page.Paint(kWhite);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::cout << what << ": loaded and painted in " << ms.count() << " ms" << std::endl;
    }
    std::uint32_t At(int x, int y) const { return page.Pixel(pixels, x, y); }

    testsupport::TempDir dir;
    PageHarness page{400, 300};
    std::vector<std::uint32_t> pixels;
};

TEST_F(PaintBoundsTest, AHugeBlurPaintsASoftShadow)
{
    LoadAndPaint("<html><body style='margin:0;background:#fff'><div style='position:absolute;left:175px;top:125px;"
                 "width:50px;height:50px;background:#f00;box-shadow:0 0 10000px 3000px #000'></div></body></html>",
                 "box-shadow blur 10000px");
    EXPECT_EQ(At(200, 150), 0xFFFF0000u);
    // The shadow reaches the whole window, darkening it without blackening it.
    EXPECT_LT(Channels(At(5, 5)).r, 200);
    EXPECT_GT(Channels(At(5, 5)).r, 0);
}

TEST_F(PaintBoundsTest, TenThousandStopsPaintTheirEnds)
{
    std::string stops;
    for (int i = 0; i < 10000; ++i)
        stops += i % 2 ? ",#0000ff " + std::to_string(i / 100.0) + "%" : ",#ff0000 " + std::to_string(i / 100.0) + "%";
    LoadAndPaint("<html><body style='margin:0'><div style='width:400px;height:50px;background:linear-gradient(to right" +
                     stops + ",#00ff00 100%)'></div></body></html>",
                 "10,000 gradient stops");
    // The stops past the cap are dropped but for the last: the line starts in red and blue and ends green.
    EXPECT_GT(Channels(At(0, 25)).r + Channels(At(0, 25)).b, 200);
    EXPECT_LT(Channels(At(0, 25)).g, 50);
    EXPECT_GT(Channels(At(399, 25)).g, 200);
}

TEST_F(PaintBoundsTest, HugeAndDeepSvgPicturesAreBounded)
{
    // Claims a size of 10^8 pixels a side and blurs across all of it.
    Write("huge.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100000000' height='100000000'>"
                      "<filter id='b'><feGaussianBlur stdDeviation='1000000'/></filter>"
                      "<rect width='100%' height='100%' fill='#ff0000'/>"
                      "<circle cx='50000000' cy='50000000' r='10000000' fill='#0000ff' filter='url(#b)'/></svg>");
    std::string deep = "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'>";
    for (int i = 0; i < 100000; ++i)
        deep += "<g>";
    deep += "<rect width='50' height='50' fill='#00ff00'/>";
    for (int i = 0; i < 100000; ++i)
        deep += "</g>";
    Write("deep.svg", deep + "</svg>");
    LoadAndPaint("<html><body style='margin:0'>"
                 "<img src='huge.svg' style='position:absolute;left:0;top:0;width:100px;height:100px'>"
                 "<img src='deep.svg' style='position:absolute;left:200px;top:0'>"
                 "<div style='position:absolute;left:300px;top:0;width:20px;height:20px;background:#0000ff'></div>"
                 "<img id=unsized src='huge.svg' style='position:absolute;left:0;top:150px'>"
                 "</body></html>",
                 "SVG 10^8 pixels a side, SVG nested 100,000 deep");
    // The huge picture, shown small, is rendered at the size shown.
    EXPECT_EQ(At(3, 3), 0xFFFF0000u);
    // The deep one is refused: nothing where it would be, and what follows it still paints.
    EXPECT_EQ(At(210, 10), kWhite);
    EXPECT_EQ(At(310, 10), 0xFF0000FFu);
    // Shown at its own size, the huge picture is laid out no larger than the bound on claimed sizes.
    EXPECT_EQ(page.Eval("document.getElementById('unsized').getBoundingClientRect().width"), "16384");
}

TEST_F(PaintBoundsTest, ImagesClaimingBillionsOfPixelsAreRefused)
{
    // A PNG header claiming 100000 x 100000 pixels, with no data behind it.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29);
    png += std::string("\0\0\0\0", 4);
    Write("claims.png", png);
    LoadAndPaint("<html><body style='margin:0'><img id=big src='claims.png'>"
                 "<div style='position:absolute;left:0;top:0;width:10px;height:10px;background:#0000ff'></div>"
                 "</body></html>",
                 "PNG claiming 10^10 pixels");
    EXPECT_EQ(page.Eval("document.getElementById('big').getBoundingClientRect().width"), "0");
    EXPECT_EQ(Channels(At(5, 5)).b, 255);
}

} // namespace
