// NvWindowMessages: the private window messages that carry scripts and re-navigation between the windows of
// one window stack and from its UI thread.
#pragma once

#include "os/user/WinUser.h"

// Run the pending script in the page (wParam 0, lParam 0).
inline constexpr UINT WM_NVWINDLG_EXECSCRIPT = WM_USER;
// Open a modal popup (wParam: a record the receiver owns and frees, lParam 0).
inline constexpr UINT WM_NVWINDLG_OPENPOPUP = WM_USER + 1;
// Navigate again to the start URI that was stored before posting (wParam 0, lParam 0).
inline constexpr UINT WM_NVWINDLG_RENAVIGATE = WM_USER + 2;
// Run the scripts handed in to the HTML dialog (wParam 0, lParam 0).
inline constexpr UINT WM_NVWINDLG_RUNSCRIPT = WM_USER + 3;
