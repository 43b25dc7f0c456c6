// Activation, focus and the foreground window, on one thread and across threads.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "UserTestSupport.h"
#include "os/kernel/LastError.h"
#include "os/user/ThreadQueue.h"
#include "os/user/WinUser.h"

using namespace usertest;

namespace {

void OnFreshThread(const std::function<void()>& body)
{
    std::thread thread(body);
    thread.join();
}

} // namespace

TEST(Activation, SetActiveWindowTellsBothWindowsAboutEachOther)
{
    OnFreshThread([] {
        Recorder first;
        Recorder second;
        HWND a = CreateRecordingWindow(first, WS_POPUP | WS_VISIBLE);
        HWND b = CreateRecordingWindow(second, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{0, 0, 5, 5});
        ASSERT_EQ(GetActiveWindow(), b); // the window shown last
        first.Clear();
        second.Clear();

        EXPECT_EQ(SetActiveWindow(a), b);
        EXPECT_EQ(GetActiveWindow(), a);
        EXPECT_EQ(GetFocus(), a);
        EXPECT_EQ(GetForegroundWindow(), a);
        auto deactivated = second.Of(WM_ACTIVATE);
        ASSERT_EQ(deactivated.size(), 1u);
        EXPECT_EQ(LOWORD(deactivated[0].wParam), WA_INACTIVE);
        EXPECT_EQ(reinterpret_cast<HWND>(deactivated[0].lParam), a);
        auto activated = first.Of(WM_ACTIVATE);
        ASSERT_EQ(activated.size(), 1u);
        EXPECT_EQ(LOWORD(activated[0].wParam), WA_ACTIVE);
        EXPECT_EQ(reinterpret_cast<HWND>(activated[0].lParam), b);
        auto killed = second.Of(WM_KILLFOCUS);
        ASSERT_EQ(killed.size(), 1u);
        EXPECT_EQ(reinterpret_cast<HWND>(killed[0].wParam), a);
        auto focused = first.Of(WM_SETFOCUS);
        ASSERT_EQ(focused.size(), 1u);
        EXPECT_EQ(reinterpret_cast<HWND>(focused[0].wParam), b);
        // Activating the active window again changes nothing.
        first.Clear();
        SetActiveWindow(a);
        EXPECT_TRUE(first.Of(WM_ACTIVATE).empty());
        DestroyWindow(a);
        DestroyWindow(b);
    });
}

TEST(Activation, FocusOnAChildActivatesItsTopLevelWindowFirst)
{
    OnFreshThread([] {
        Recorder recorder;
        HWND other = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
        HWND top = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
        HWND child = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, top);
        SetActiveWindow(other);
        recorder.Clear();
        EXPECT_EQ(SetFocus(child), other);
        EXPECT_EQ(GetActiveWindow(), top);
        EXPECT_EQ(GetFocus(), child);
        std::vector<std::pair<HWND, UINT>> seen;
        for (const Received& received : recorder.All()) {
            if (received.message == WM_ACTIVATE || received.message == WM_SETFOCUS ||
                received.message == WM_KILLFOCUS)
                seen.emplace_back(received.hwnd, received.message);
        }
        std::vector<std::pair<HWND, UINT>> expected = {{other, WM_ACTIVATE}, {top, WM_ACTIVATE},
                                                       {other, WM_KILLFOCUS}, {top, WM_SETFOCUS},
                                                       {top, WM_KILLFOCUS},   {child, WM_SETFOCUS}};
        EXPECT_EQ(seen, expected);
        SetLastError(0);
        DestroyWindow(top);
        EXPECT_EQ(GetFocus(), other); // activation went to the remaining window, which took the focus
        DestroyWindow(other);
    });
}

TEST(Activation, HidingOrDestroyingTheActiveWindowActivatesItsOwner)
{
    OnFreshThread([] {
        Recorder recorder;
        HWND unrelated = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
        HWND owner = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
        HWND popup = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, owner);
        SetActiveWindow(unrelated);
        SetActiveWindow(popup);
        EXPECT_EQ(GetLastActivePopup(owner), popup);
        ShowWindow(popup, SW_HIDE);
        EXPECT_EQ(GetActiveWindow(), owner);
        EXPECT_EQ(GetLastActivePopup(owner), owner); // a hidden popup is not offered
        ShowWindow(popup, SW_SHOW);
        EXPECT_EQ(GetActiveWindow(), popup);
        DestroyWindow(popup);
        EXPECT_EQ(GetActiveWindow(), owner);
        DestroyWindow(owner);
        EXPECT_EQ(GetActiveWindow(), unrelated);
        DestroyWindow(unrelated);
        EXPECT_EQ(GetActiveWindow(), nullptr);
        EXPECT_EQ(GetForegroundWindow(), nullptr);
    });
}

TEST(Activation, ForegroundMovesBetweenThreads)
{
    UiThread first;
    UiThread second;
    Recorder firstRecorder;
    Recorder secondRecorder;
    HWND a = nullptr;
    HWND b = nullptr;
    ASSERT_TRUE(first.Invoke([&] { a = CreateRecordingWindow(firstRecorder, WS_POPUP | WS_VISIBLE); }));
    ASSERT_TRUE(second.Invoke([&] { b = CreateRecordingWindow(secondRecorder, WS_POPUP | WS_SYSMENU); }));
    ASSERT_TRUE(first.Invoke([&] { EXPECT_TRUE(SetForegroundWindow(a)); }));
    EXPECT_EQ(GetForegroundWindow(), a);
    firstRecorder.Clear();
    secondRecorder.Clear();

    // From a third thread: the foreground changes at once; each window hears of it on its own thread,
    // without the other window being named (it belongs to another thread).
    ASSERT_TRUE(SetForegroundWindow(b));
    EXPECT_EQ(GetForegroundWindow(), b);
    ASSERT_TRUE(first.Invoke([] {}));
    ASSERT_TRUE(second.Invoke([] {}));
    auto lost = firstRecorder.Of(WM_ACTIVATE);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(LOWORD(lost[0].wParam), WA_INACTIVE);
    EXPECT_EQ(lost[0].lParam, 0);
    EXPECT_EQ(lost[0].threadId, first.Id());
    auto gained = secondRecorder.Of(WM_ACTIVATE);
    ASSERT_EQ(gained.size(), 1u);
    EXPECT_EQ(LOWORD(gained[0].wParam), WA_ACTIVE);
    EXPECT_EQ(gained[0].lParam, 0);
    EXPECT_EQ(gained[0].threadId, second.Id());

    HWND firstActive = reinterpret_cast<HWND>(1);
    HWND secondActive = nullptr;
    ASSERT_TRUE(first.Invoke([&] { firstActive = GetActiveWindow(); }));
    ASSERT_TRUE(second.Invoke([&] { secondActive = GetActiveWindow(); }));
    EXPECT_EQ(firstActive, nullptr);
    EXPECT_EQ(secondActive, b);

    // A thread without the foreground activates its windows locally but does not take the foreground.
    ASSERT_TRUE(first.Invoke([&] { SetActiveWindow(a); }));
    EXPECT_EQ(GetForegroundWindow(), b);
    first.Invoke([&] { DestroyWindow(a); });
    second.Invoke([&] { DestroyWindow(b); });
}

TEST(Activation, FocusAndActivationStayWithTheirThread)
{
    UiThread ui;
    Recorder recorder;
    HWND hwnd = nullptr;
    ASSERT_TRUE(ui.Invoke([&] { hwnd = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE); }));
    SetLastError(0);
    EXPECT_EQ(SetFocus(hwnd), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetActiveWindow(hwnd), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    ui.Invoke([&] { DestroyWindow(hwnd); });
}
