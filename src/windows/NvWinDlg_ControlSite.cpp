// How the HTML dialog adapts the page to an application window: keys taken from the page, and the CSS class
// names that turn page elements into the window's caption and resize borders.

#include "windows/NvWinDlg.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"

#include <sstream>

using diag::module::PaneHost;

namespace {

struct DragRegion {
    const char* className;
    int hitTest;
};

// Searched in this order; names match exactly.
constexpr DragRegion kDragRegions[] = {
    {"ORSA_UI_CLASS_DRAGABLE", HTCAPTION},      {"ORSA_UI_CLASS_HTTOP", HTTOP},
    {"ORSA_UI_CSS_HTBOTTOM", HTBOTTOM},         {"ORSA_UI_CSS_HTBOTTOMLEFT", HTBOTTOMLEFT},
    {"ORSA_UI_CSS_HTBOTTOMRIGHT", HTBOTTOMRIGHT}, {"ORSA_UI_CSS_HTRIGHT", HTRIGHT},
    {"ORSA_UI_CSS_HTLEFT", HTLEFT},             {"ORSA_UI_CSS_HTTOPLEFT", HTTOPLEFT},
    {"ORSA_UI_CSS_HTTOPRIGHT", HTTOPRIGHT},
};

} // namespace

int CNvWinDlg::DragRegionOfClass(const std::string& strClass)
{
    std::istringstream names(strClass);
    std::string name;
    while (names >> name) {
        for (const DragRegion& region : kDragRegions) {
            if (name == region.className)
                return region.hitTest;
        }
    }
    return 0;
}

bool CNvWinDlg::PreTranslateMessage(MSG& msg)
{
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
        return false;
    if (msg.message == WM_LBUTTONDOWN && msg.hwnd == Handle() && Browser()) {
        // The press in client coordinates.
        POINT point{static_cast<short>(msg.lParam & 0xFFFF), static_cast<short>((msg.lParam >> 16) & 0xFFFF)};
        // From the element under the mouse up through its parents: the first with a matching class decides.
        for (const auto& element : Browser()->ElementFromPoint(point.x, point.y)) {
            if (element.className.empty())
                continue;
            if (int hitTest = DragRegionOfClass(element.className)) {
                PostMessageW(FrameWindow(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(hitTest), 0);
                break;
            }
        }
    }
    return os::ui::HtmlDialog::PreTranslateMessage(msg);
}

HRESULT CNvWinDlg::TranslateAccelerator(const MSG& msg)
{
    // Refresh, save, open, print and new window are not the page's to offer.
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_F5 || msg.wParam == VK_ESCAPE))
        return S_OK;
    if (GetKeyState(VK_CONTROL) & 0x8000) {
        switch (msg.wParam) {
        case 'S':
        case 'O':
        case 'P':
        case 'N':
            return S_OK;
        default:
            break;
        }
    }
    return S_FALSE;
}
