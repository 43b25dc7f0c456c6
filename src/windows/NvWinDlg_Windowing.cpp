// The `window.external` methods of CNvWinDlg that place, show and name the window stack: they act on the frame
// (the background window) and the dialog, both top-level windows at the same screen position, and on the
// invisible main window.

#include "windows/NvWinDlg.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"

#include <algorithm>

using diag::module::PaneHost;

void CNvWinDlg::extSetTaskBarName(const std::wstring& strName)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extSetTaskBarName");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"strName", strName);
    if (strName.empty())
        return;
    if (HWND main = MainWindow())
        SetWindowTextW(main, strName.c_str());
    if (HWND frame = FrameWindow())
        SetWindowTextW(frame, strName.c_str());
    SetWindowTextW(Handle(), strName.c_str());
    std::lock_guard<std::mutex> guard(s_taskBarNameLock);
    if (s_wstrTaskBarName.empty())
        s_wstrTaskBarName = strName;
}

void CNvWinDlg::extSetWindowPos(LONG x, LONG y)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extSetWindowPos");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"x", x) << diag::Pair(L"y", y);
    if (HWND frame = FrameWindow())
        SetWindowPos(frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CNvWinDlg::extSetWindowSize(LONG cx, LONG cy)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extSetWindowSize");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"cx", cx) << diag::Pair(L"cy", cy);
    // No larger than a person could size a window (the screen and its borders): the window's surface is
    // width x height x 4 bytes, and a page does not get to choose gigabytes.
    const LONG cxMax = GetSystemMetrics(SM_CXMAXTRACK);
    const LONG cyMax = GetSystemMetrics(SM_CYMAXTRACK);
    if (cx < 0 || cy < 0 || cx > cxMax || cy > cyMax) {
        cx = std::clamp<LONG>(cx, 0, cxMax);
        cy = std::clamp<LONG>(cy, 0, cyMax);
        PH_LOG(PaneHost, diag::kWarning) << L"window size held within the screen's" << diag::Pair(L"cx", cx)
                                         << diag::Pair(L"cy", cy);
    }
    SetWindowPos(FrameWindow(), nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(Handle(), nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
}

void CNvWinDlg::extShowWindow(LONG nShow)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extShowWindow");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"nShow", nShow);
    ShowWindow(FrameWindow(), nShow ? SW_SHOW : SW_HIDE);
}

std::wstring CNvWinDlg::extGetTopLeftPos()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extGetTopLeftPos");
    RECT rect{};
    GetWindowRect(FrameWindow(), &rect);
    std::wstring wstrPos = std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top);
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"wstrPos", wstrPos);
    return wstrPos;
}

void CNvWinDlg::extCenterWindow()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extCenterWindow");
    if (auto* frame = os::ui::Window::FromHandle(FrameWindow()))
        frame->CenterWindow(GetDesktopWindow());
}

LONG CNvWinDlg::extIsMainUIHidden()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extIsMainUIHidden");
    return IsWindowVisible(Handle()) ? 0 : 1;
}

void CNvWinDlg::extForceForegroundWindow()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extForceForegroundWindow");
    HWND main = MainWindow();
    ForceForeground(main ? main : Handle());
}
