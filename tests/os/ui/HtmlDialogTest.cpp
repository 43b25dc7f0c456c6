// The HTML dialog's surface: sized to the client area on every paint, except to a size no surface can be
// made for, when the window keeps the surface it had and says so once.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "os/ui/HtmlDialog.h"
#include "os/user/WinUser.h"

namespace {

constexpr COLORREF kFill = 0x0000FF00; // green

// A modeless HTML dialog on the test's thread that fills its surface and records failed surfaces.
class FillingDialog : public os::ui::HtmlDialog {
public:
    FillingDialog() : HtmlDialog(Template()) {}
    std::vector<std::pair<int, int>> failed;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ERASEBKGND) {
            FillSurface(kFill);
            return TRUE;
        }
        return HtmlDialog::WindowProc(message, wParam, lParam);
    }

protected:
    void OnSurfaceFailed(int width, int height) override { failed.emplace_back(width, height); }

private:
    static os::ui::DialogTemplate Template()
    {
        os::ui::DialogTemplate dialogTemplate;
        dialogTemplate.style = WS_POPUP | WS_VISIBLE;
        dialogTemplate.rect = RECT{0, 0, 300, 200};
        return dialogTemplate;
    }
};

} // namespace

TEST(HtmlDialog, SurfaceTooLargeToMakeLeavesThePreviousOne)
{
    FillingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const std::uint32_t green = 0xFF00FF00u;
    UpdateWindow(dialog.Handle());
    ASSERT_EQ(dialog.SurfacePixel(299, 199), green);
    ASSERT_EQ(dialog.SurfacePixel(300, 10), 0u); // outside the surface

    struct Case {
        int width;
        int height;
    };
    const int side = os::ui::HtmlDialog::kMaximumSurfaceSide;
    // One side too long, and both sides allowed but too many pixels in all.
    const Case cases[] = {{side + 1, 10}, {10, side + 1}, {side, side}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SetWindowPos(dialog.Handle(), nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        InvalidateRect(dialog.Handle(), nullptr, TRUE);
        UpdateWindow(dialog.Handle());
        ASSERT_FALSE(dialog.failed.empty());
        EXPECT_EQ(dialog.failed.back(), std::make_pair(c.width, c.height));
        // Still the 300 x 200 surface.
        EXPECT_EQ(dialog.SurfacePixel(299, 199), green);
        EXPECT_EQ(dialog.SurfacePixel(300, 5), 0u);
        EXPECT_EQ(dialog.SurfacePixel(5, 200), 0u);
    }
    // Painting again at a size that failed says nothing new; a size that fits is painted.
    std::size_t told = dialog.failed.size();
    InvalidateRect(dialog.Handle(), nullptr, TRUE);
    UpdateWindow(dialog.Handle());
    EXPECT_EQ(dialog.failed.size(), told);
    SetWindowPos(dialog.Handle(), nullptr, 0, 0, 400, 100, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(dialog.Handle(), nullptr, TRUE);
    UpdateWindow(dialog.Handle());
    EXPECT_EQ(dialog.SurfacePixel(399, 99), green);
    EXPECT_EQ(dialog.SurfacePixel(5, 150), 0u);
}
