// Activation, focus and the foreground window, on one thread and across threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include "UserTestSupport.h"
#include "os/kernel/LastError.h"
#include "os/user/ThreadQueue.h"
#include "os/user/WinUser.h"

using namespace usertest;

namespace {

// Runs the body on a new thread and waits for it, so each test starts with a thread that has no
// windows, activation or focus. A failed ASSERT in the body only returns from the body.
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
        // b is the last window shown, so creating it makes it the active window.
        HWND b = CreateRecordingWindow(second, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{0, 0, 5, 5});
        ASSERT_EQ(GetActiveWindow(), b); // the window shown last
        // The recorders are cleared so only the messages caused by SetActiveWindow are counted.
        first.Clear();
        second.Clear();

        // SetActiveWindow returns the window that was active before.
        EXPECT_EQ(SetActiveWindow(a), b);
        EXPECT_EQ(GetActiveWindow(), a);
        EXPECT_EQ(GetFocus(), a);
        EXPECT_EQ(GetForegroundWindow(), a);
        auto deactivated = second.Of(WM_ACTIVATE);
        ASSERT_EQ(deactivated.size(), 1u);
        EXPECT_EQ(LOWORD(deactivated[0].wParam), WA_INACTIVE);
        // Both windows belong to the same thread, so WM_ACTIVATE's lParam names the other window.
        EXPECT_EQ(reinterpret_cast<HWND>(deactivated[0].lParam), a);
        auto activated = first.Of(WM_ACTIVATE);
        ASSERT_EQ(activated.size(), 1u);
        EXPECT_EQ(LOWORD(activated[0].wParam), WA_ACTIVE);
        EXPECT_EQ(reinterpret_cast<HWND>(activated[0].lParam), b);
        auto killed = second.Of(WM_KILLFOCUS);
        ASSERT_EQ(killed.size(), 1u);
        // WM_KILLFOCUS's wParam names the window taking the focus; WM_SETFOCUS's wParam names the
        // one that lost it.
        EXPECT_EQ(reinterpret_cast<HWND>(killed[0].wParam), a);
        auto focused = first.Of(WM_SETFOCUS);
        ASSERT_EQ(focused.size(), 1u);
        EXPECT_EQ(reinterpret_cast<HWND>(focused[0].wParam), b);
        // Activating the active window again changes nothing.
        first.Clear();
        // a is already active, so it must not receive WM_ACTIVATE again.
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
        // The child is created inside top, which is not yet active.
        HWND child = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, top);
        // other becomes active and takes the focus, so the focus must first move to top's window
        // tree.
        SetActiveWindow(other);
        recorder.Clear();
        // SetFocus returns the window that had the focus before.
        EXPECT_EQ(SetFocus(child), other);
        EXPECT_EQ(GetActiveWindow(), top);
        EXPECT_EQ(GetFocus(), child);
        std::vector<std::pair<HWND, UINT>> seen;
        for (const Received& received : recorder.All()) {
            if (received.message == WM_ACTIVATE || received.message == WM_SETFOCUS ||
                received.message == WM_KILLFOCUS)
                seen.emplace_back(received.hwnd, received.message);
        }
        // Activation moves first (other loses it, top gains it). The focus then goes from other to
        // top as part of activation, and only then to the child.
        std::vector<std::pair<HWND, UINT>> expected = {{other, WM_ACTIVATE}, {top, WM_ACTIVATE},
                                                       {other, WM_KILLFOCUS}, {top, WM_SETFOCUS},
                                                       {top, WM_KILLFOCUS},   {child, WM_SETFOCUS}};
        EXPECT_EQ(seen, expected);
        SetLastError(0);
        DestroyWindow(top);
        // Destroying top also destroys the child that had the focus.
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
        // unrelated is activated first, so it is the window that takes over once owner is gone.
        SetActiveWindow(unrelated);
        SetActiveWindow(popup);
        // GetLastActivePopup reports the visible popup that was active last.
        EXPECT_EQ(GetLastActivePopup(owner), popup);
        ShowWindow(popup, SW_HIDE);
        EXPECT_EQ(GetActiveWindow(), owner);
        EXPECT_EQ(GetLastActivePopup(owner), owner); // a hidden popup is not offered
        ShowWindow(popup, SW_SHOW);
        EXPECT_EQ(GetActiveWindow(), popup);
        DestroyWindow(popup);
        EXPECT_EQ(GetActiveWindow(), owner);
        DestroyWindow(owner);
        // With owner gone, activation goes back to the window of the thread that is left.
        EXPECT_EQ(GetActiveWindow(), unrelated);
        DestroyWindow(unrelated);
        // Once the thread has no windows, nothing is active and nothing is in the foreground.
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
    // Each window is created on its own UI thread, so the windows belong to different threads.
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
    // An empty call returns only after the UI thread has run it, so messages already sent to that
    // thread are recorded before the checks.
    ASSERT_TRUE(first.Invoke([] {}));
    ASSERT_TRUE(second.Invoke([] {}));
    auto lost = firstRecorder.Of(WM_ACTIVATE);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(LOWORD(lost[0].wParam), WA_INACTIVE);
    // lParam is 0 because the window on the other side belongs to another thread.
    EXPECT_EQ(lost[0].lParam, 0);
    EXPECT_EQ(lost[0].threadId, first.Id());
    auto gained = secondRecorder.Of(WM_ACTIVATE);
    ASSERT_EQ(gained.size(), 1u);
    EXPECT_EQ(LOWORD(gained[0].wParam), WA_ACTIVE);
    EXPECT_EQ(gained[0].lParam, 0);
    EXPECT_EQ(gained[0].threadId, second.Id());

    // Starts as a non-null marker, so a lambda that never ran could not pass the null check by
    // accident.
    HWND firstActive = reinterpret_cast<HWND>(1);
    HWND secondActive = nullptr;
    ASSERT_TRUE(first.Invoke([&] { firstActive = GetActiveWindow(); }));
    ASSERT_TRUE(second.Invoke([&] { secondActive = GetActiveWindow(); }));
    EXPECT_EQ(firstActive, nullptr);
    EXPECT_EQ(secondActive, b);

    // A thread without the foreground activates its windows locally but does not take the foreground.
    ASSERT_TRUE(first.Invoke([&] { SetActiveWindow(a); }));
    // The foreground stays with b, on the second thread.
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
    // Cleared first so the error checked next can only come from SetFocus.
    SetLastError(0);
    // The window belongs to another thread, so SetFocus from here fails with ERROR_ACCESS_DENIED.
    EXPECT_EQ(SetFocus(hwnd), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetActiveWindow(hwnd), nullptr);
    // This thread's focus is unchanged, still none.
    EXPECT_EQ(GetFocus(), nullptr);
    ui.Invoke([&] { DestroyWindow(hwnd); });
}

namespace {

// The messages Tagged keeps; anything else the recorder saw, such as painting, is skipped.
const std::vector<UINT> kActivationMessages = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
                                               WM_NCACTIVATE, WM_ACTIVATE,          WM_ACTIVATEAPP,
                                               WM_KILLFOCUS,  WM_SETFOCUS,          WM_DESTROY,
                                               WM_NCDESTROY};

// "name: MESSAGE" for each message of `interesting` the recorder saw, `names` naming the windows.
std::vector<std::string> Tagged(const Recorder& recorder, const std::vector<std::pair<HWND, std::string>>& names)
{
    std::vector<std::string> tagged;
    for (const Received& received : recorder.All()) {
        if (std::find(kActivationMessages.begin(), kActivationMessages.end(), received.message) ==
            kActivationMessages.end())
            continue;
        // "?" marks a window that names does not list; if several entries match, the last one
        // wins.
        std::string name = "?";
        for (const auto& [hwnd, text] : names) {
            if (hwnd == received.hwnd)
                name = text;
        }
        tagged.push_back(name + ": " + MessageName(received.message));
    }
    return tagged;
}

} // namespace

TEST(Activation, HideAndDestroyFollowTheSystemsMessageSequences)
{
    // The window loses its place on the screen first (WM_WINDOWPOSCHANGED), then its activation; when
    // nothing of the thread takes the activation over, the thread's windows hear that the application
    // lost the foreground before the focus goes.
    struct Case {
        // Shown by SCOPED_TRACE, so a failure names its case.
        const char* name;
        // When true, an owner window is created first and the popup is created owned by it.
        bool withOwner;
        // The step under test, applied to the popup.
        std::function<void(HWND popup)> act;
        // The tagged activation messages the step must produce, in order.
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"hide the only window",
         false,
         [](HWND popup) { ShowWindow(popup, SW_HIDE); },
         {"popup: WM_SHOWWINDOW", "popup: WM_WINDOWPOSCHANGING", "popup: WM_WINDOWPOSCHANGED", "popup: WM_NCACTIVATE",
          "popup: WM_ACTIVATE", "popup: WM_ACTIVATEAPP", "popup: WM_KILLFOCUS"}},
        {"destroy the only window",
         false,
         [](HWND popup) { DestroyWindow(popup); },
         {"popup: WM_WINDOWPOSCHANGING", "popup: WM_WINDOWPOSCHANGED", "popup: WM_NCACTIVATE", "popup: WM_ACTIVATE",
          "popup: WM_ACTIVATEAPP", "popup: WM_KILLFOCUS", "popup: WM_DESTROY", "popup: WM_NCDESTROY"}},
        {"hide a popup: its owner takes the activation, the application keeps the foreground",
         true,
         [](HWND popup) { ShowWindow(popup, SW_HIDE); },
         {"popup: WM_SHOWWINDOW", "popup: WM_WINDOWPOSCHANGING", "popup: WM_WINDOWPOSCHANGED", "popup: WM_NCACTIVATE",
          "popup: WM_ACTIVATE", "owner: WM_NCACTIVATE", "owner: WM_ACTIVATE", "popup: WM_KILLFOCUS",
          "owner: WM_SETFOCUS"}},
        {"destroy a popup: its owner takes the activation",
         true,
         [](HWND popup) { DestroyWindow(popup); },
         {"popup: WM_WINDOWPOSCHANGING", "popup: WM_WINDOWPOSCHANGED", "popup: WM_NCACTIVATE", "popup: WM_ACTIVATE",
          "owner: WM_NCACTIVATE", "owner: WM_ACTIVATE", "popup: WM_KILLFOCUS", "owner: WM_SETFOCUS",
          "popup: WM_DESTROY", "popup: WM_NCDESTROY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on a fresh thread, so its activation and foreground start empty.
        OnFreshThread([&] {
            Recorder recorder;
            // Without an owner, owner is null and the popup is created as an unowned top-level
            // window.
            HWND owner = c.withOwner ? CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE) : nullptr;
            HWND popup = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, owner);
            // These preconditions make sure the recorded sequence starts from a popup that is both
            // active and focused.
            ASSERT_EQ(GetActiveWindow(), popup);
            ASSERT_EQ(GetFocus(), popup);
            recorder.Clear();
            c.act(popup);
            EXPECT_EQ(Tagged(recorder, {{owner, "owner"}, {popup, "popup"}}), c.expected);
            // Only when no owner takes over does the application lose the foreground, reported
            // once with wParam FALSE.
            if (!c.withOwner) {
                auto lost = recorder.Of(WM_ACTIVATEAPP);
                ASSERT_EQ(lost.size(), 1u);
                EXPECT_EQ(lost[0].wParam, static_cast<WPARAM>(FALSE));
                EXPECT_EQ(GetForegroundWindow(), nullptr);
            }
            if (owner)
                DestroyWindow(owner);
            // After the hiding cases the popup still exists and is destroyed here.
            if (IsWindow(popup))
                DestroyWindow(popup);
        });
    }
}

TEST(Activation, ForegroundChangeBetweenThreadsTellsBothApplications)
{
    // Each thread hears of the change on its own thread: the losing one deactivates and learns which thread
    // took the foreground, the gaining one raises its window, learns which thread lost it, and activates.
    struct Case {
        const char* name;
        bool fromGainingThread;
    };
    // The same change is made from the thread that gains the foreground and from a thread that
    // owns neither window.
    for (const Case& c : {Case{"from the gaining thread", true}, Case{"from a third thread", false}}) {
        SCOPED_TRACE(c.name);
        UiThread first;
        UiThread second;
        Recorder firstRecorder;
        Recorder secondRecorder;
        HWND gaining = nullptr;
        HWND losing = nullptr;
        // gaining is created first; making losing the foreground afterwards means the gaining
        // thread has already lost it once.
        ASSERT_TRUE(second.Invoke([&] { gaining = CreateRecordingWindow(secondRecorder, WS_POPUP | WS_VISIBLE); }));
        ASSERT_TRUE(first.Invoke([&] {
            losing = CreateRecordingWindow(firstRecorder, WS_POPUP | WS_VISIBLE);
            SetForegroundWindow(losing);
        }));
        ASSERT_EQ(GetForegroundWindow(), losing);
        ASSERT_TRUE(second.Invoke([] {})); // the second thread has heard that it lost the foreground
        firstRecorder.Clear();
        secondRecorder.Clear();

        // From the gaining thread the call runs inside that thread; otherwise the test thread
        // calls it directly.
        if (c.fromGainingThread)
            ASSERT_TRUE(second.Invoke([&] { SetForegroundWindow(gaining); }));
        else
            ASSERT_TRUE(SetForegroundWindow(gaining));
        // Round trips on both threads let each record what it was told before the lists are
        // compared.
        ASSERT_TRUE(first.Invoke([] {}));
        ASSERT_TRUE(second.Invoke([] {}));

        EXPECT_EQ(GetForegroundWindow(), gaining);
        // The losing window is not moved, so it sees no WINDOWPOS messages; the gaining window is
        // raised before it activates.
        EXPECT_EQ(Tagged(firstRecorder, {{losing, "losing"}}),
                  (std::vector<std::string>{"losing: WM_NCACTIVATE", "losing: WM_ACTIVATE", "losing: WM_ACTIVATEAPP",
                                            "losing: WM_KILLFOCUS"}));
        EXPECT_EQ(Tagged(secondRecorder, {{gaining, "gaining"}}),
                  (std::vector<std::string>{"gaining: WM_WINDOWPOSCHANGING", "gaining: WM_WINDOWPOSCHANGED",
                                            "gaining: WM_ACTIVATEAPP", "gaining: WM_NCACTIVATE",
                                            "gaining: WM_ACTIVATE", "gaining: WM_SETFOCUS"}));
        auto lost = firstRecorder.Of(WM_ACTIVATEAPP);
        auto gained = secondRecorder.Of(WM_ACTIVATEAPP);
        ASSERT_EQ(lost.size(), 1u);
        ASSERT_EQ(gained.size(), 1u);
        EXPECT_EQ(lost[0].wParam, static_cast<WPARAM>(FALSE));
        // The lParam of WM_ACTIVATEAPP is the id of the thread on the other side of the change.
        EXPECT_EQ(static_cast<DWORD>(lost[0].lParam), second.Id());
        EXPECT_EQ(gained[0].wParam, static_cast<WPARAM>(TRUE));
        EXPECT_EQ(static_cast<DWORD>(gained[0].lParam), first.Id());
        first.Invoke([&] { DestroyWindow(losing); });
        second.Invoke([&] { DestroyWindow(gaining); });
    }
}
