#include "app/WindowCloser.h"

#include "channel/WindowManagerClient.h"
#include "diag/LogRecord.h"
#include "os/kernel/Console.h"
#include "os/kernel/Process.h"
#include "os/user/WinUser.h"

using diag::module::PaneHost;

namespace {

struct CloseRun {
    DWORD dwProcessId;
    unsigned uiPosted;
};

BOOL CloseOne(HWND hwnd, LPARAM lParam)
{
    auto* run = reinterpret_cast<CloseRun*>(lParam);
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hwnd, &dwProcessId);
    if (dwProcessId == run->dwProcessId && GetWindow(hwnd, GW_OWNER) == nullptr && PostMessageW(hwnd, WM_CLOSE, 0, 0))
        ++run->uiPosted;
    return TRUE;
}

BOOL OnConsoleControl(DWORD dwCtrlType)
{
    unsigned uiPosted = CWindowCloser::CloseAllWindows();
    PH_LOG(PaneHost, diag::kTrace) << L"close request from the console, WM_CLOSE posted to windows="
                                   << uiPosted << diag::Pair(L"dwCtrlType", dwCtrlType);
    // With no window to close, nothing would ever end the read loop: the request ends it as the session
    // agent's exit would, and the ordered exit follows (closing any window that was still starting).
    if (uiPosted == 0)
        CWindowManagerClient::RequestStop();
    return TRUE;
}

} // namespace

bool CWindowCloser::Install()
{
    return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
}

unsigned CWindowCloser::CloseAllWindows()
{
    CloseRun run{GetCurrentProcessId(), 0};
    EnumWindows(CloseOne, reinterpret_cast<LPARAM>(&run));
    return run.uiPosted;
}
