// Window lifetime: classes, creation, destruction order, subclassing, and windows of a thread that ends.

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <unistd.h>

#include "UserTestSupport.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Thread.h"
#include "os/user/ThreadQueue.h"
#include "os/user/WinUser.h"

using namespace usertest;

TEST(WindowLifetime, ClassRegistrationRules)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"UserTest.Lifetime";
    ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    // Cleared first so the error check below reflects only the refused registration.
    SetLastError(0);
    wc.lpszClassName = L"USERTEST.LIFETIME"; // names compare without regard to case
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // A class with no procedure is refused with ERROR_INVALID_PARAMETER.
    wc.lpfnWndProc = nullptr;
    wc.lpszClassName = L"UserTest.NoProc";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    WNDCLASSEXW info{};
    // Lookup by atom through MAKEINTATOM returns the same atom and the procedure as registered.
    EXPECT_EQ(GetClassInfoExW(nullptr, MAKEINTATOM(atom), &info), atom);
    EXPECT_EQ(info.lpfnWndProc, &DefWindowProcW);

    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, L"UserTest.Missing", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A WS_CHILD window without a parent is refused.
    EXPECT_EQ(CreateWindowExW(0, L"UserTest.Lifetime", L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

    HWND hwnd = CreateWindowExW(0, MAKEINTATOM(atom), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // The lowercase name shows lookup ignores case; unregistering fails while a window of the
    // class exists, succeeds after, and then reports the class gone.
    EXPECT_FALSE(UnregisterClassW(L"usertest.lifetime", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassW(L"usertest.lifetime", nullptr));
    EXPECT_FALSE(UnregisterClassW(L"usertest.lifetime", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST(WindowLifetime, CreationMessagesAndRefusals)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP, 0, nullptr, RECT{3, 4, 13, 24});
    ASSERT_NE(hwnd, nullptr);
    // WM_SHOWWINDOW is asked for but absent: a WS_POPUP window without WS_VISIBLE is created
    // hidden. The rect {3, 4, 13, 24} is 10 wide and 20 high, hence MAKELPARAM(10, 20).
    EXPECT_EQ(recorder.Sequence({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    auto size = recorder.Of(WM_SIZE);
    EXPECT_EQ(size[0].lParam, MAKELPARAM(10, 20));
    DestroyWindow(hwnd);

    // WM_NCCREATE refuses with 0, WM_CREATE with -1; either way WM_NCDESTROY arrives once, and
    // WM_DESTROY only when WM_NCCREATE had been accepted.
    for (UINT refused : {WM_NCCREATE, WM_CREATE}) {
        Recorder refusing;
        refusing.SetHandler([refused](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == refused)
                return refused == WM_NCCREATE ? 0 : -1;
            return std::nullopt;
        });
        EXPECT_EQ(CreateRecordingWindow(refusing, WS_POPUP), nullptr);
        EXPECT_EQ(refusing.Of(WM_NCDESTROY).size(), 1u) << "refused at " << refused;
        EXPECT_EQ(refusing.Of(WM_DESTROY).size(), refused == WM_CREATE ? 1u : 0u);
    }
}

TEST(WindowLifetime, DestroyTakesOwnedWindowsFirstThenChildrenInOrder)
{
    Recorder recorder;
    HWND parent = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
    HWND child = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, parent);
    HWND grandchild = CreateRecordingWindow(recorder, WS_CHILD, 0, child);
    HWND owned = CreateRecordingWindow(recorder, WS_POPUP, 0, child); // owned by the child's top-level window
    ASSERT_EQ(GetWindow(owned, GW_OWNER), parent);
    // The timer and posted message let the test check below that destruction clears them; Clear
    // drops the creation messages.
    SetTimer(parent, 1, 10000, nullptr);
    PostMessageW(parent, WM_USER, 0, 0);
    recorder.Clear();

    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> seen;
    for (const Received& received : recorder.All()) {
        if (received.message == WM_DESTROY || received.message == WM_NCDESTROY)
            seen.emplace_back(received.hwnd, received.message);
    }
    // Owned windows go completely first; then WM_DESTROY runs down the child tree while
    // WM_NCDESTROY comes back up, the parent's last.
    std::vector<std::pair<HWND, UINT>> expected = {
        {owned, WM_DESTROY},       {owned, WM_NCDESTROY},      {parent, WM_DESTROY},
        {child, WM_DESTROY},       {grandchild, WM_DESTROY},   {grandchild, WM_NCDESTROY},
        {child, WM_NCDESTROY},     {parent, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
    for (HWND hwnd : {parent, child, grandchild, owned})
        EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(KillTimer(parent, 1));
    MSG msg;
    // Neither WM_TIMER nor the posted WM_USER is left in this thread's queue.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(WindowLifetime, CloseDestroysByDefault)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    // The recorder has no handler, so DefWindowProcW turns SC_CLOSE into WM_CLOSE, whose default
    // destroys the window.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(recorder.Sequence({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

namespace {
// A plain procedure has no per-window state, so the previous procedure is kept here; only one
// window can be subclassed this way at a time.
WNDPROC g_original = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER)
        return 1000 + CallWindowProcW(g_original, hwnd, message, wParam, lParam);
    return CallWindowProcW(g_original, hwnd, message, wParam, lParam);
}
} // namespace

TEST(WindowLifetime, SubclassingChainsToTheOriginalProcedure)
{
    Recorder recorder;
    recorder.SetHandler([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER)
            return static_cast<LRESULT>(wParam);
        return std::nullopt;
    });
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    // SetWindowLongPtrW returns the replaced procedure, which is what SubclassProc chains to.
    g_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    ASSERT_NE(g_original, nullptr);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 7, 0), 1007);
    DestroyWindow(hwnd);
}

TEST(WindowLifetime, WindowsOfAnEndedThreadAreGone)
{
    Recorder recorder;
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    // The thread ends right after creating its window, so the checks below show the window and the
    // thread's queue go with it.
    std::thread([&] {
        hwnd = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
        threadId = GetCurrentThreadId();
    }).join();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessageW(threadId, WM_USER, 0, 0));
    EXPECT_NE(GetForegroundWindow(), hwnd);
}

TEST(WindowLifetime, RelationsOfOwnedAndChildWindows)
{
    Recorder recorder;
    HWND top = CreateRecordingWindow(recorder, WS_POPUP);
    HWND overlapped = CreateRecordingWindow(recorder, WS_OVERLAPPED, 0, top);
    HWND child = CreateRecordingWindow(recorder, WS_CHILD, 0, top);
    // GetParent names the owner of a popup only; an owned overlapped window reports none.
    EXPECT_EQ(GetParent(overlapped), nullptr);
    EXPECT_EQ(GetWindow(overlapped, GW_OWNER), top);
    EXPECT_EQ(GetAncestor(overlapped, GA_ROOTOWNER), top);
    EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    // SetParent returns the old parent; detaching makes the desktop the parent, as the next
    // SetParent reports.
    EXPECT_EQ(SetParent(child, nullptr), top);
    EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
    EXPECT_EQ(SetParent(child, overlapped), GetDesktopWindow());
    EXPECT_TRUE(IsChild(overlapped, child));
    EXPECT_EQ(SetParent(overlapped, child), nullptr); // no cycles
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // On a top-level window GWLP_HWNDPARENT sets the owner and returns the previous one.
    EXPECT_EQ(SetWindowLongPtrW(overlapped, GWLP_HWNDPARENT, 0), reinterpret_cast<LONG_PTR>(top));
    EXPECT_EQ(GetWindow(overlapped, GW_OWNER), nullptr);
    DWORD processId = 0;
    EXPECT_EQ(GetWindowThreadProcessId(child, &processId), GetCurrentThreadId());
    EXPECT_EQ(processId, static_cast<DWORD>(getpid()));
    // overlapped is no longer owned by top, so it is destroyed on its own, taking child with it.
    DestroyWindow(top);
    DestroyWindow(overlapped);
    EXPECT_FALSE(IsWindow(child));
}
