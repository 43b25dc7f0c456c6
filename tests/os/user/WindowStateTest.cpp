// Window state: the messages SetWindowPos and ShowWindow generate, rectangles, minimising and maximising,
// owned windows, z-order, enabled state, styles, layered attributes, text, window longs and the display.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>

#include "UserTestSupport.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Thread.h"
#include "os/user/Display.h"
#include "os/user/Taskbar.h"
#include "os/user/ThreadQueue.h"
#include "os/user/WinUser.h"

using namespace usertest;

namespace {

// These are the messages a position or show change can send. Recorder::Sequence is given this
// list, so each expected sequence is compared over these messages only, and any other message the
// window receives is ignored.
const std::vector<UINT> kPositionMessages = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
                                             WM_MOVE,       WM_SIZE,              WM_NCACTIVATE,
                                             WM_ACTIVATE,   WM_SETFOCUS,          WM_KILLFOCUS};

// Joins message names with ", " so that an expected sequence and a recorded one compare as single
// strings and a mismatch prints readably. For example, {WM_MOVE, WM_SIZE} gives "WM_MOVE,
// WM_SIZE", and an empty list gives an empty string.
std::string Names(const std::vector<UINT>& messages)
{
    std::string text;
    for (UINT message : messages)
        text += std::string(text.empty() ? "" : ", ") + MessageName(message);
    return text;
}

// Runs `body` on a new thread, which starts with no window and no active window of its own.
void OnFreshThread(const std::function<void()>& body)
{
    std::thread thread(body);
    // Joining before returning keeps everything the body captures by reference alive while it
    // runs. It also means a caller's bodies run one after another, never at the same time.
    thread.join();
}

// A WM_WINDOWPOSCHANGING reaction that strips SWP_SHOWWINDOW from the proposed WINDOWPOS, so a
// request to show goes through as a plain position change. Every other message is left alone.
bool HiddenShowingVeto(UINT message, LPARAM lParam)
{
    if (message == WM_WINDOWPOSCHANGING)
        reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
    return false;
}

} // namespace

// Each case runs its `before` step, clears the recording, runs `act`, and then compares the
// position messages sent with the expected list. It also checks the visibility that `act` leaves.
TEST(WindowState, SetWindowPosAndShowWindowMessageSequences)
{
    // One scenario. `before` prepares the window and its messages are then cleared. `act` is the
    // call under test, `expected` is the ordered position messages it must send, and
    // `visibleAfter` is the visibility it must leave.
    struct Case {
        const char* name;
        std::function<void(HWND)> before;
        std::function<void(HWND)> act;
        std::vector<UINT> expected;
        bool visibleAfter;
    };
    // kQuiet keeps z-order and activation out of the pure move and size cases. kInPlace keeps
    // position, size and z-order, so only showing and activation can produce messages.
    constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE;
    constexpr UINT kInPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    auto none = [](HWND) {};
    // The expectations take the window as created hidden at 10,20 with size 100x200. The "same
    // place" case relies on this: asking for that same rectangle sends the changing and changed
    // pair but neither WM_MOVE nor WM_SIZE.
    const std::vector<Case> cases = {
        {"move", none, [](HWND h) { SetWindowPos(h, nullptr, 50, 60, 0, 0, kQuiet | SWP_NOSIZE); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}, false},
        {"size", none, [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 300, 200, kQuiet | SWP_NOMOVE); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}, false},
        {"move and size", none, [](HWND h) { MoveWindow(h, 1, 2, 3, 4, TRUE); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, false},
        {"same place", none, [](HWND h) { SetWindowPos(h, nullptr, 10, 20, 100, 200, kQuiet); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}, false},
        {"no changing notification", none,
         [](HWND h) { SetWindowPos(h, nullptr, 5, 5, 0, 0, kQuiet | SWP_NOSIZE | SWP_NOSENDCHANGING); },
         {WM_WINDOWPOSCHANGED, WM_MOVE}, false},
        {"SWP show without activation", none,
         [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 0, 0, kInPlace | SWP_SHOWWINDOW | SWP_NOACTIVATE); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}, true},
        {"SWP show activates", none,
         [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 0, 0, kInPlace | SWP_SHOWWINDOW); },
         {WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED}, true},
        {"SW_SHOW", none, [](HWND h) { ShowWindow(h, SW_SHOW); },
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED},
         true},
        {"SW_SHOWNA", none, [](HWND h) { ShowWindow(h, SW_SHOWNA); },
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}, true},
        {"SW_SHOW when shown and active", [](HWND h) { ShowWindow(h, SW_SHOW); },
         [](HWND h) { ShowWindow(h, SW_SHOW); }, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}, true},
        {"SW_HIDE when hidden", none, [](HWND h) { ShowWindow(h, SW_HIDE); }, {}, false},
        {"SW_HIDE an inactive window", [](HWND h) { ShowWindow(h, SW_SHOWNA); },
         [](HWND h) { ShowWindow(h, SW_HIDE); }, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED},
         false},
        // The window leaves the screen first, and only then hands its activation and focus on.
        {"SW_HIDE the active window", [](HWND h) { ShowWindow(h, SW_SHOW); },
         [](HWND h) { ShowWindow(h, SW_HIDE); },
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS},
         false},
        {"SW_MINIMIZE", [](HWND h) { ShowWindow(h, SW_SHOW); }, [](HWND h) { ShowWindow(h, SW_MINIMIZE); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS},
         true},
        {"SW_RESTORE",
         [](HWND h) {
             // The window is shown first so that the minimise starts from an active, visible
             // window, as in the SW_MINIMIZE case.
             ShowWindow(h, SW_SHOW);
             ShowWindow(h, SW_MINIMIZE);
         },
         [](HWND h) { ShowWindow(h, SW_RESTORE); },
         {WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE},
         true},
    };
    // Every case runs on its own new thread, so the activation and focus that one case leaves
    // cannot change the messages of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnFreshThread([&] {
            Recorder recorder;
            // The window belongs to the fresh thread. A failed ASSERT here leaves only this
            // lambda.
            HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
            ASSERT_NE(hwnd, nullptr);
            c.before(hwnd);
            // Clearing after `before` leaves only the messages caused by `act` in the recording.
            recorder.Clear();
            c.act(hwnd);
            EXPECT_EQ(Names(recorder.Sequence(kPositionMessages)), Names(c.expected));
            // IsWindowVisible returns any nonzero value for true, so it is turned into a bool with
            // != FALSE before comparing.
            EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, c.visibleAfter);
            // The window is destroyed on the thread that created it, before that thread ends.
            DestroyWindow(hwnd);
        });
    }
}

TEST(WindowState, ChangingHandlerCanKeepAWindowFromShowing)
{
    OnFreshThread([] {
        Recorder recorder;
        recorder.SetHandler([](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            // Strips SWP_SHOWWINDOW from each WM_WINDOWPOSCHANGING this window receives.
            HiddenShowingVeto(message, lParam);
            return std::nullopt;
        });
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
        recorder.Clear();
        // ShowWindow reports the earlier visibility, which is FALSE here. Because the show flag
        // was stripped, the window neither appears nor becomes active.
        EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_EQ(GetActiveWindow(), nullptr);
        // WM_SHOWWINDOW still goes out, and the position change still completes without showing.
        // No activation or focus messages follow.
        EXPECT_EQ(Names(recorder.Sequence(kPositionMessages)),
                  Names({WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
        // The vetoed request still ends in exactly one WM_WINDOWPOSCHANGED.
        auto changed = recorder.Of(WM_WINDOWPOSCHANGED);
        ASSERT_EQ(changed.size(), 1u);
        DestroyWindow(hwnd);
    });
}

TEST(WindowState, ChangedReportsTheAppliedPosition)
{
    Recorder recorder;
    WINDOWPOS seen{};
    // Moves each requested position 1000 pixels to the right, and keeps a copy of the WINDOWPOS
    // that the changed notification carries.
    recorder.SetHandler([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_WINDOWPOSCHANGING) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            pos->x += 1000; // a handler may move the window elsewhere
        }
        if (message == WM_WINDOWPOSCHANGED)
            seen = *reinterpret_cast<WINDOWPOS*>(lParam);
        return std::nullopt;
    });
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    // Asking for x = -1280 lands at -1280 + 1000 = -280, because the handler's edit is what gets
    // applied.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, -1280, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(seen.x, -280);
    EXPECT_EQ(seen.y, 5);
    // The SWP_NOSIZE on the request is reported as SWP_NOCLIENTSIZE. SWP_NOCLIENTMOVE is absent
    // because the client area did move.
    EXPECT_TRUE(seen.flags & SWP_NOCLIENTSIZE);
    EXPECT_FALSE(seen.flags & SWP_NOCLIENTMOVE);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect.left, -280);
    // The right edge keeps the 100-pixel width: -280 + 100 = -180.
    EXPECT_EQ(rect.right, -180);

    // WM_MOVE packs signed coordinates: a window on a monitor left of the origin.
    recorder.SetHandler(nullptr);
    // With the handler removed, the request lands where asked. Clearing leaves only this move's
    // messages.
    recorder.Clear();
    SetWindowPos(hwnd, nullptr, -1280, -3, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    auto moves = recorder.Of(WM_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend the 16-bit halves, so -1280 and -3 come back
    // intact, where LOWORD would give large positive values.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -1280);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), -3);
    DestroyWindow(hwnd);
}

TEST(WindowState, ChildRectanglesAreRelativeToTheParent)
{
    Recorder recorder;
    // The parent is a frameless popup at 100,200, so its client origin is that same point and
    // child coordinates add straight onto it.
    HWND parent = CreateRecordingWindow(recorder, WS_POPUP, 0, nullptr, RECT{100, 200, 500, 600});
    HWND child = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, parent, RECT{5, 6, 55, 36});
    RECT rect{};
    // The child's rectangle 5,6 to 55,36 within the parent gives 105,206 to 155,236 on screen.
    ASSERT_TRUE(GetWindowRect(child, &rect));
    EXPECT_EQ(rect.left, 105);
    EXPECT_EQ(rect.top, 206);
    EXPECT_EQ(rect.right, 155);
    EXPECT_EQ(rect.bottom, 236);
    // The frameless child's client area is its full 50 by 30 size, starting at 0,0.
    ASSERT_TRUE(GetClientRect(child, &rect));
    EXPECT_EQ(rect.right, 50);
    EXPECT_EQ(rect.bottom, 30);
    POINT point{1, 2};
    // Client point 1,2 of the child is 105 + 1, 206 + 2 = 106,208 on screen.
    ASSERT_TRUE(ClientToScreen(child, &point));
    EXPECT_EQ(point.x, 106);
    EXPECT_EQ(point.y, 208);
    // The same screen point, taken relative to the parent's client origin 100,200, is 6,8. The
    // point is converted in place.
    ASSERT_TRUE(ScreenToClient(parent, &point));
    EXPECT_EQ(point.x, 6);
    EXPECT_EQ(point.y, 8);
    // A visible child of a hidden parent is not visible.
    EXPECT_FALSE(IsWindowVisible(child));
    // SW_SHOWNA shows the parent without activating it, which is enough to make the child count as
    // visible.
    ShowWindow(parent, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(IsChild(parent, child));
    // GA_ROOT walks up the parents to the top-level window, which here is the popup parent.
    EXPECT_EQ(GetAncestor(child, GA_ROOT), parent);
    // Destroying the parent also destroys the child, so this one call cleans up both.
    DestroyWindow(parent);
}

TEST(WindowState, OverlappedWindowsAreHeldToTheirTrackingSize)
{
    Recorder recorder;
    // Every window of this recorder reports a minimum tracking size of 400x300 through
    // WM_GETMINMAXINFO.
    recorder.SetHandler([](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_GETMINMAXINFO)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{400, 300};
        return std::nullopt;
    });
    HWND framed = CreateRecordingWindow(recorder, WS_OVERLAPPEDWINDOW, 0, nullptr, RECT{0, 0, 500, 500});
    HWND popup = CreateRecordingWindow(recorder, WS_POPUP, 0, nullptr, RECT{0, 0, 500, 500});
    // Both windows are asked to shrink from 500x500 to 100x100.
    SetWindowPos(framed, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(popup, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect{};
    GetWindowRect(framed, &rect);
    // The framed window is held at the 400x300 minimum that the handler gave, not the 100x100
    // asked for.
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    GetWindowRect(popup, &rect);
    // The popup got the same handler but still takes the requested width of 100.
    EXPECT_EQ(rect.right - rect.left, 100);
    DestroyWindow(framed);
    DestroyWindow(popup);
}

TEST(WindowState, MinimisingHidesOwnedWindowsAndRestoringBringsThemBack)
{
    OnFreshThread([] {
        Recorder ownerRecorder;
        Recorder ownedRecorder;
        // The owner is visible and spans 10,10 to 410,310. The restored WM_SIZE later reports its
        // width of 400.
        HWND owner = CreateRecordingWindow(ownerRecorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{10, 10, 410, 310});
        HWND owned = CreateRecordingWindow(ownedRecorder, WS_POPUP | WS_VISIBLE, 0, owner);
        // This owned window is created hidden, to show that minimising and restoring leave a
        // window hidden if it was hidden before.
        HWND hiddenOwned = CreateRecordingWindow(ownedRecorder, WS_POPUP, 0, owner);
        ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
        // For an owned popup, GetParent returns the owner.
        ASSERT_EQ(GetParent(owned), owner);
        ownerRecorder.Clear();
        ownedRecorder.Clear();

        ShowWindow(owner, SW_MINIMIZE);
        EXPECT_TRUE(IsIconic(owner));
        // A minimised window stays visible. Only the windows it owns disappear.
        EXPECT_TRUE(IsWindowVisible(owner));
        EXPECT_FALSE(IsWindowVisible(owned));
        EXPECT_FALSE(IsWindowVisible(hiddenOwned));
        auto shows = ownedRecorder.Of(WM_SHOWWINDOW);
        ASSERT_EQ(shows.size(), 2u); // both owned windows are told; only the visible one hides
        for (const Received& show : shows) {
            // wParam FALSE means hide, and SW_PARENTCLOSING gives the owner's minimising as the
            // reason.
            EXPECT_EQ(show.wParam, static_cast<WPARAM>(FALSE));
            EXPECT_EQ(show.lParam, SW_PARENTCLOSING);
        }
        auto sizes = ownerRecorder.Of(WM_SIZE);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
        RECT rect{};
        // A minimised window has an empty client area and is parked off screen at x = -32000.
        GetClientRect(owner, &rect);
        EXPECT_EQ(rect.right, 0);
        EXPECT_EQ(rect.bottom, 0);
        GetWindowRect(owner, &rect);
        EXPECT_EQ(rect.left, -32000);

        // Only the owned windows' messages are cleared. The owner's WM_SIZE history is kept, so
        // its second entry is the one the restore sends.
        ownedRecorder.Clear();
        ShowWindow(owner, SW_RESTORE);
        EXPECT_FALSE(IsIconic(owner));
        EXPECT_TRUE(IsWindowVisible(owned));
        // The window that was hidden before minimising stays hidden after restoring.
        EXPECT_FALSE(IsWindowVisible(hiddenOwned));
        GetWindowRect(owner, &rect);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.right, 410);
        // The owner is asked exactly once, through WM_QUERYOPEN, whether it may be restored.
        EXPECT_EQ(ownerRecorder.Of(WM_QUERYOPEN).size(), 1u);
        sizes = ownerRecorder.Of(WM_SIZE);
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
        // The low word of WM_SIZE's lParam is the new client width: 410 - 10 = 400 for this
        // frameless popup.
        EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(sizes[1].lParam)), 400);
        // Every owned window told of the restore hears SW_PARENTOPENING. The loop does not check
        // how many were told.
        for (const Received& show : ownedRecorder.Of(WM_SHOWWINDOW))
            EXPECT_EQ(show.lParam, SW_PARENTOPENING);
        DestroyWindow(owner);
        // Destroying an owner also destroys the windows it owns.
        EXPECT_FALSE(IsWindow(owned));
    });
}

TEST(WindowState, MaximisingFillsTheWorkArea)
{
    OnFreshThread([] {
        Recorder recorder;
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
        // Shows and maximises the window in one call.
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        EXPECT_TRUE(IsZoomed(hwnd));
        RECT work{};
        // The maximised window is compared with the work area, not the whole screen.
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        EXPECT_EQ(rect.left, work.left);
        EXPECT_EQ(rect.bottom, work.bottom);
        EXPECT_EQ(recorder.Of(WM_SIZE).back().wParam, SIZE_MAXIMIZED);
        ShowWindow(hwnd, SW_RESTORE);
        GetWindowRect(hwnd, &rect);
        // Restoring brings back the creation rectangle: left 10 and bottom 20 + 200 = 220.
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.bottom, 220);
        DestroyWindow(hwnd);
    });
}

TEST(WindowState, ZOrderKeepsTopmostWindowsAndOwnedWindowsAbove)
{
    Recorder recorder;
    HWND a = CreateRecordingWindow(recorder, WS_POPUP);
    HWND b = CreateRecordingWindow(recorder, WS_POPUP);
    HWND owned = CreateRecordingWindow(recorder, WS_POPUP, 0, a);
    // Newest first: owned, b, a.
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), b);
    // Making `a` topmost takes its owned window with it into the topmost band, above `a`.
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongW(owned, GWL_EXSTYLE) & WS_EX_TOPMOST); // owned windows follow their owner
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), a);
    // `b` is left below both `owned` and `a`.
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    // A window created now goes to the top of the non-topmost windows, which is just below `a`.
    HWND fresh = CreateRecordingWindow(recorder, WS_POPUP);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), fresh); // a normal window never goes above the topmost ones
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // SWP_NOOWNERZORDER moves `a` alone, so `owned` is not dragged along, and `a` becomes the last
    // window in the whole order.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    // `owned` is not in this list, because destroying its owner `a` removes it.
    for (HWND hwnd : {a, b, fresh})
        DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(owned));
}

TEST(WindowState, EnableWindowReportsThePreviousStateAndNotifiesChanges)
{
    OnFreshThread([] {
        Recorder recorder;
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
        // A visible popup created on a thread that has no active window becomes active and takes
        // the focus.
        ASSERT_EQ(GetFocus(), hwnd);
        // EnableWindow returns nonzero only when the window was disabled before the call.
        // Disabling also takes the focus away from the window.
        EXPECT_FALSE(EnableWindow(hwnd, FALSE)); // was enabled
        EXPECT_FALSE(IsWindowEnabled(hwnd));
        EXPECT_EQ(GetFocus(), nullptr);
        EXPECT_TRUE(EnableWindow(hwnd, FALSE)); // was disabled; nothing changes
        EXPECT_TRUE(EnableWindow(hwnd, TRUE));
        EXPECT_TRUE(IsWindowEnabled(hwnd));
        // Only real changes send WM_ENABLE. The repeated disable adds none, leaving one disable
        // and one enable.
        auto enables = recorder.Of(WM_ENABLE);
        ASSERT_EQ(enables.size(), 2u);
        EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
        EXPECT_EQ(enables[1].wParam, static_cast<WPARAM>(TRUE));
        DestroyWindow(hwnd);
    });
}

TEST(WindowState, StyleChangesAreAnnouncedAndLayeredAttributesFollowTheLayeredStyle)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    // The error is cleared first, so the error checked next can only come from the refused call.
    SetLastError(0);
    // Layered attributes need WS_EX_LAYERED, which the window does not have yet.
    EXPECT_FALSE(SetLayeredWindowAttributes(hwnd, RGB(162, 10, 145), 255, LWA_COLORKEY));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Adds the layered and topmost bits to the extended style. The returned value is the extended
    // style before the change, 0 here.
    LONG old = SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TOPMOST);
    EXPECT_EQ(old, 0);
    auto changing = recorder.Of(WM_STYLECHANGING);
    ASSERT_EQ(changing.size(), 1u);
    // WM_STYLECHANGING's wParam names which style is changing. GWL_EXSTYLE is negative, so it is
    // compared through LONG_PTR to keep its sign extension.
    EXPECT_EQ(changing[0].wParam, static_cast<WPARAM>(static_cast<LONG_PTR>(GWL_EXSTYLE)));
    ASSERT_EQ(recorder.Of(WM_STYLECHANGED).size(), 1u);
    // The topmost state is not a style one can set this way.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), WS_EX_LAYERED);

    // With the style present, the same kind of call succeeds, and the values read back unchanged.
    ASSERT_TRUE(SetLayeredWindowAttributes(hwnd, 0x00910AA2, 255, LWA_COLORKEY));
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags));
    EXPECT_EQ(key, 0x00910AA2u);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags, LWA_COLORKEY);
    EXPECT_EQ(GetRValue(key), 162);

    // Dropping and re-adding the layered style starts afresh.
    SetWindowLongW(hwnd, GWL_EXSTYLE, 0);
    SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
    // The attributes set earlier were dropped along with the style, so none are reported.
    EXPECT_FALSE(GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags));
    DestroyWindow(hwnd);
}

TEST(WindowState, WindowLongsExtraBytesAndUserData)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    // Each window gets 16 extra bytes. An offset is valid only while offset + value size stays
    // within 16, counting 8-byte long pointers.
    wc.cbWndExtra = 16;
    wc.lpszClassName = L"UserTest.Extra";
    RegisterClassExW(&wc);
    // Class names match regardless of case, so the lower-case name finds the class registered
    // above.
    HWND hwnd = CreateWindowExW(0, L"usertest.extra", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(hwnd, nullptr);
    // An 8-byte value at offset 8 ends exactly at byte 16. The previous value read back is 0.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, 8, 0x1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 8), 0x1234);
    // A 4-byte value at offset 4 fits in bytes 4 to 8, clear of the value at offset 8.
    EXPECT_EQ(SetWindowLongW(hwnd, 4, -5), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, 4), -5);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 9), 0); // would read past the extra bytes
    // 12 + 8 = 20 is also out of range. The error code is read only after this second refusal.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 12), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // GWLP_USERDATA is separate from the class's extra bytes and also reads 0 before it is set.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 77);
    wchar_t name[64];
    // GetClassNameW returns the spelling used at registration, with its 14-character length, not
    // the spelling used at creation.
    EXPECT_EQ(GetClassNameW(hwnd, name, 64), 14);
    EXPECT_EQ(std::wstring(name), L"UserTest.Extra");
    DestroyWindow(hwnd);
}

TEST(WindowState, TextIsSetAtCreationAndReadFromOtherThreads)
{
    // UiThread owns and runs the window. This thread only calls into it.
    UiThread ui;
    Recorder recorder;
    HWND hwnd = nullptr;
    ASSERT_TRUE(ui.Invoke([&] {
        hwnd = CreateRecordingWindow(recorder, WS_POPUP, 0, nullptr, RECT{0, 0, 10, 10}, L"Caption");
    }));
    wchar_t buffer[5];
    // A 5-character buffer holds 4 characters plus the terminator, so "Caption" is cut to "Capt"
    // and 4 is returned.
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, 5), 4); // truncated to the buffer
    EXPECT_EQ(std::wstring(buffer), L"Capt");
    // Setting the text from another thread delivers WM_SETTEXT on the window's own thread, as the
    // recorded thread id checks.
    EXPECT_TRUE(SetWindowTextW(hwnd, L"Norvale"));
    // "Norvale" has 7 characters.
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 7);
    auto sets = recorder.Of(WM_SETTEXT);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].threadId, ui.Id());
    // The class name is found in a different letter case.
    EXPECT_EQ(FindWindowW(L"userTEST.recording", L"Norvale"), hwnd);
    ui.Invoke([&] { DestroyWindow(hwnd); });
    // Once the window is destroyed, no window has that caption.
    EXPECT_EQ(FindWindowW(nullptr, L"Norvale"), nullptr);
}

TEST(WindowState, ChangesFromAnotherThreadRunOnTheOwningThread)
{
    UiThread ui;
    Recorder recorder;
    HWND hwnd = nullptr;
    ASSERT_TRUE(ui.Invoke([&] { hwnd = CreateRecordingWindow(recorder, WS_POPUP); }));
    // Called from the test thread on a window owned by `ui`. The messages this causes are expected
    // on `ui`'s thread.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 7, 8, 9, 10, SWP_NOZORDER | SWP_NOACTIVATE));
    // ShowWindow returns the earlier visibility, which is hidden. EnableWindow returns FALSE
    // because the window was enabled.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNA));
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));
    // The first of each of these messages must have been handled on the owning thread.
    for (UINT message : {WM_WINDOWPOSCHANGING, WM_SHOWWINDOW, WM_ENABLE}) {
        auto received = recorder.Of(message);
        ASSERT_FALSE(received.empty()) << MessageName(message);
        EXPECT_EQ(received[0].threadId, ui.Id());
    }
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 7);
    // The window at 7,8 with size 9x10 has its bottom at 8 + 10 = 18.
    EXPECT_EQ(rect.bottom, 18);
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(hwnd)); // only the owning thread destroys a window
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The destroy that must succeed is run through `ui`.
    ui.Invoke([&] { DestroyWindow(hwnd); });
}

TEST(WindowState, SetParentFromAnotherThreadRunsOnTheOwningThreadAndWaitsForIt)
{
    // The owning thread builds two parents and a visible child of the first, then stops looking at its queue
    // until it is released; another thread moves the child to the second parent meanwhile.
    Recorder recorder;
    // The caller thread sets this once SetParent returns. Any position message handled after that
    // raises changesSeenAfterReturn.
    std::atomic<bool> callerReturned{false};
    std::atomic<int> changesSeenAfterReturn{0};
    // The vector is filled on the owning thread and read on the test thread, so it is guarded by
    // this mutex.
    std::mutex visibilityMutex;
    std::vector<UINT> visibilityChanges; // the show and hide flags of each WM_WINDOWPOSCHANGED
    recorder.SetHandler([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if ((message == WM_WINDOWPOSCHANGING || message == WM_WINDOWPOSCHANGED) && callerReturned.load())
            ++changesSeenAfterReturn;
        if (message == WM_WINDOWPOSCHANGED) {
            std::lock_guard lock(visibilityMutex);
            visibilityChanges.push_back(reinterpret_cast<WINDOWPOS*>(lParam)->flags &
                                        (SWP_HIDEWINDOW | SWP_SHOWWINDOW));
        }
        return std::nullopt;
    });
    HWND first = nullptr, second = nullptr, child = nullptr;
    DWORD ownerId = 0;
    std::promise<void> built, release;
    // The owning thread builds the windows, signals, and then neither reads nor dispatches
    // messages until it is released. This forces a cross-thread request to wait.
    std::thread owner([&] {
        ownerId = GetCurrentThreadId();
        first = CreateRecordingWindow(recorder, WS_POPUP, 0, nullptr, RECT{0, 0, 200, 200});
        second = CreateRecordingWindow(recorder, WS_POPUP, 0, nullptr, RECT{300, 0, 500, 200});
        child = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, first, RECT{10, 20, 60, 70});
        built.set_value();
        release.get_future().wait();
        MSG msg{};
        // Once released, the thread pumps messages, which lets the waiting SetParent run. It keeps
        // pumping until WM_QUIT.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        // By now the child belongs to `second`, so destroying `second` takes the child with it.
        DestroyWindow(first);
        DestroyWindow(second);
    });
    built.get_future().wait();
    // The creation messages are dropped, so the recording holds only what SetParent causes.
    recorder.Clear();
    visibilityChanges.clear(); // the owning thread no longer runs handlers until it is released

    HWND previous = nullptr;
    DWORD callerId = 0;
    std::thread caller([&] {
        callerId = GetCurrentThreadId();
        // SetParent returns the child's earlier parent. It cannot return until the owning thread
        // has done the work.
        previous = SetParent(child, second);
        callerReturned = true;
    });
    // The pause only lets the caller reach its wait; nothing below depends on how long it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After the pause, the caller is still blocked and the tree is unchanged.
    EXPECT_FALSE(callerReturned.load());
    EXPECT_EQ(GetParent(child), first); // nothing changes while the owning thread does not answer
    // Releasing lets the owning thread pump messages, finish the move and answer the caller.
    release.set_value();
    caller.join();

    EXPECT_EQ(previous, first);
    EXPECT_EQ(GetParent(child), second);
    EXPECT_TRUE(IsChild(second, child));
    EXPECT_FALSE(IsChild(first, child));
    // The child keeps its WS_VISIBLE style through the move.
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE);
    // The child is hidden where it was and shown in its new place, all of it on its own thread, before the
    // caller got its answer.
    EXPECT_EQ(Names(recorder.Sequence({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED})),
              "WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED");
    {
        std::lock_guard lock(visibilityMutex);
        EXPECT_EQ(visibilityChanges, (std::vector<UINT>{SWP_HIDEWINDOW, SWP_SHOWWINDOW}));
    }
    // Every recorded message went to the child, on the owning thread, and none on the caller's
    // thread.
    for (const Received& received : recorder.All()) {
        EXPECT_EQ(received.hwnd, child) << MessageName(received.message);
        EXPECT_EQ(received.threadId, ownerId) << MessageName(received.message);
        EXPECT_NE(received.threadId, callerId);
    }
    // A count of zero means every position message was handled before callerReturned was set.
    EXPECT_EQ(changesSeenAfterReturn.load(), 0);

    // Refusals are made on the owning thread too; their error is the caller's, and the tree stays as it was.
    struct Refusal {
        const char* what;
        std::function<bool()> call;
        DWORD error;
    };
    // The refusals are: making `second` a child of its own child, a parent handle the call rejects
    // as invalid, and a show command outside the known set.
    const Refusal refusals[] = {
        {"parent under its own child", [&] { return SetParent(second, child) == nullptr; }, ERROR_INVALID_PARAMETER},
        {"parent to a window that is gone", [&] { return SetParent(child, reinterpret_cast<HWND>(0x7ff0)) == nullptr; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"unknown show command", [&] { return !ShowWindow(child, 99); }, ERROR_INVALID_SHOWWIN_COMMAND},
    };
    for (const Refusal& refusal : refusals) {
        // The error is reset before each refusal, so each check sees only its own call's error.
        SetLastError(0);
        EXPECT_TRUE(refusal.call()) << refusal.what;
        EXPECT_EQ(GetLastError(), refusal.error) << refusal.what;
    }
    // None of the refusals moved the child.
    EXPECT_EQ(GetParent(child), second);

    // WM_QUIT ends the owning thread's message loop, after which that thread destroys both
    // parents.
    PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
    owner.join();
    // The child was destroyed along with `second`.
    EXPECT_FALSE(IsWindow(child));
    SetLastError(0);
    // A handle that no longer names a window fails with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(SetParent(child, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowState, DisplayChangesReachWindowsOnTheirThreads)
{
    // The current mode is kept so it can be put back at the end.
    os::user::DisplayMode original = os::user::Display::Current();
    UiThread ui;
    Recorder recorder;
    HWND hwnd = nullptr;
    ASSERT_TRUE(ui.Invoke([&] { hwnd = CreateRecordingWindow(recorder, WS_POPUP); }));

    // Copies the current mode and changes only its size and work area. The top 30 pixels are left
    // out of the work area.
    os::user::DisplayMode mode = original;
    mode.width = 1280;
    mode.height = 800;
    mode.workArea = RECT{0, 30, 1280, 800};
    os::user::Display::Change(mode);
    // The new metrics can be read at once on the calling thread.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.top, 30);
    // Runs an empty task on `ui` before the recording is read.
    ASSERT_TRUE(ui.Invoke([] {}));
    auto displays = recorder.Of(WM_DISPLAYCHANGE);
    ASSERT_EQ(displays.size(), 1u);
    // The low word of WM_DISPLAYCHANGE's lParam carries the new width.
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(displays[0].lParam)), 1280);
    EXPECT_EQ(displays[0].threadId, ui.Id());
    auto settings = recorder.Of(WM_SETTINGCHANGE);
    ASSERT_EQ(settings.size(), 1u);
    // The work-area change is announced separately, as WM_SETTINGCHANGE with SPI_SETWORKAREA.
    EXPECT_EQ(settings[0].wParam, SPI_SETWORKAREA);

    os::user::Display::Change(original);
    ui.Invoke([&] { DestroyWindow(hwnd); });
}

TEST(WindowState, SystemMenuItemsCanBeRemovedByCommand)
{
    Recorder recorder;
    // The system menu style together with both boxes gives a 7-item system menu.
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    // FALSE asks for the window's own editable copy of the menu.
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(hwnd, FALSE), menu); // the window's own copy, made once
    ASSERT_EQ(GetMenuItemCount(menu), 7);
    // Items are deleted by command id, not by position.
    for (UINT command : {SC_MOVE, SC_SIZE, SC_MAXIMIZE})
        EXPECT_TRUE(DeleteMenu(menu, command, MF_BYCOMMAND));
    // The second delete finds no such item and fails with ERROR_MENU_ITEM_NOT_FOUND.
    EXPECT_FALSE(DeleteMenu(menu, SC_MOVE, MF_BYCOMMAND));
    EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);
    std::vector<UINT> commands;
    // Reads the ids in position order. A separator reads as 0.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        commands.push_back(GetMenuItemID(menu, i));
    // 7 - 3 = 4 items remain: restore, minimise, the separator before close, and close.
    EXPECT_EQ(commands, (std::vector<UINT>{SC_RESTORE, SC_MINIMIZE, 0, SC_CLOSE}));
    wchar_t text[32];
    // Looks up close by its command and checks its full text, including the accelerator after the
    // tab.
    EXPECT_GT(GetMenuStringW(menu, SC_CLOSE, text, 32, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::wstring(text), L"&Close\tAlt+F4");
    // TRUE throws away the window's copy and returns nullptr.
    EXPECT_EQ(GetSystemMenu(hwnd, TRUE), nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), -1); // the reverted copy is gone
    // Asking again makes a new full copy with 7 items.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(hwnd, FALSE)), 7);
    DestroyWindow(hwnd);
}

TEST(WindowState, TaskbarShowsVisibleAppWindowsWithTheirIcons)
{
    Recorder recorder;
    // The icon handles are made from integers. The test only checks that they are stored and
    // handed back.
    HICON big = reinterpret_cast<HICON>(0x128);
    HICON small = reinterpret_cast<HICON>(0x129);
    // The app window is created hidden, with WS_EX_APPWINDOW and a zero size.
    HWND app = CreateRecordingWindow(recorder, WS_POPUP, WS_EX_APPWINDOW, nullptr, RECT{0, 0, 0, 0}, L"Norvale");
    HWND owned = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, app);
    HWND tool = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
    SendMessageW(app, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    // WM_SETICON returns the previous icon of that size. No small icon was set, so it returns 0.
    EXPECT_EQ(SendMessageW(app, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(SendMessageW(app, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));

    // Finds the task bar entry for a window, if it has one, by scanning
    // os::user::Taskbar::Buttons().
    auto buttonOf = [](HWND hwnd) -> std::optional<os::user::TaskbarButton> {
        for (const auto& button : os::user::Taskbar::Buttons()) {
            if (button.hwnd == hwnd)
                return button;
        }
        return std::nullopt;
    };
    EXPECT_FALSE(buttonOf(app)); // hidden: no button, even with a zero size
    // SWP_SHOWWINDOW shows `app` in place, which gives it a button.
    SetWindowPos(app, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    auto button = buttonOf(app);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title, L"Norvale");
    EXPECT_EQ(button->bigIcon, big);
    EXPECT_EQ(button->smallIcon, small);
    // Neither the owned window nor the tool window gets a button, even though both are visible.
    EXPECT_FALSE(buttonOf(owned));
    EXPECT_FALSE(buttonOf(tool));
    // Trading WS_EX_APPWINDOW for WS_EX_TOOLWINDOW keeps a window off the task bar.
    SetWindowLongW(app, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    EXPECT_FALSE(buttonOf(app));
    // Destroying `app` also destroys `owned`.
    DestroyWindow(app);
    DestroyWindow(tool);
}

TEST(WindowState, AttachThreadInputChecksItsThreads)
{
    UiThread ui;
    MSG msg;
    // Peeking without removing anything gives this thread a message queue before it attaches its
    // input.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), ui.Id(), TRUE));
    EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), ui.Id(), FALSE));
    // A thread cannot attach its input to itself.
    EXPECT_FALSE(AttachThreadInput(ui.Id(), ui.Id(), TRUE));
    // The call rejects this id, and its error is read straight after.
    EXPECT_FALSE(AttachThreadInput(0x7FFFFFF0, ui.Id(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

namespace {

// The windows of `of` in z-order, topmost first.
std::vector<HWND> ZOrder(const std::vector<HWND>& of)
{
    std::vector<HWND> order;
    // Walks down from the top window through GW_HWNDNEXT and keeps only the windows in `of`, so
    // other windows on the desktop do not disturb the comparison.
    for (HWND hwnd = GetTopWindow(nullptr); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
        if (std::find(of.begin(), of.end(), hwnd) != of.end())
            order.push_back(hwnd);
    }
    return order;
}

} // namespace

TEST(WindowState, OwnerGroupsMoveTogetherThroughActivationAndRaising)
{
    OnFreshThread([] {
        // Two window stacks as the program builds them: a main window owns a background window, which owns
        // the page's dialog.
        Recorder recorder;
        struct Stack {
            HWND main, background, dialog;
        };
        // Each stack is created main first, then a background owned by main, then a dialog owned
        // by the background.
        auto makeStack = [&] {
            Stack stack{};
            stack.main = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE);
            stack.background = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, stack.main);
            stack.dialog = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, stack.background);
            return stack;
        };
        Stack a = makeStack();
        Stack b = makeStack();
        const std::vector<HWND> all = {a.main, a.background, a.dialog, b.main, b.background, b.dialog};
        const std::vector<HWND> aOverB = {a.dialog, a.background, a.main, b.dialog, b.background, b.main};
        const std::vector<HWND> bOverA = {b.dialog, b.background, b.main, a.dialog, a.background, a.main};
        // Newer windows start above older ones and owned windows above their owners, so stack b,
        // made last, starts on top.
        ASSERT_EQ(ZOrder(all), bOverA);

        recorder.Clear();
        // Activating a's dialog raises its whole owner chain above b.
        SetActiveWindow(a.dialog);
        EXPECT_EQ(ZOrder(all), aOverB);
        // The raise is a position change of the activated window, made before it hears of its activation.
        std::vector<std::pair<HWND, UINT>> seen;
        // Keeps only the dialog's position and activation messages, in the order they were
        // received.
        for (const Received& received : recorder.All()) {
            if (received.hwnd == a.dialog && (received.message == WM_WINDOWPOSCHANGING ||
                                              received.message == WM_WINDOWPOSCHANGED || received.message == WM_ACTIVATE))
                seen.emplace_back(received.hwnd, received.message);
        }
        EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{
                            {a.dialog, WM_WINDOWPOSCHANGING}, {a.dialog, WM_WINDOWPOSCHANGED}, {a.dialog, WM_ACTIVATE}}));

        struct Step {
            const char* name;
            std::function<void()> act;
            std::vector<HWND> expected;
        };
        // Raise without moving, sizing or activating.
        constexpr UINT kRaise = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        // Each step starts from the order the previous step left, so these expectations only hold
        // when the steps run in this sequence.
        const std::vector<Step> steps = {
            {"activating a background window raises its whole stack, its dialog above it",
             [&] { SetActiveWindow(b.background); }, bOverA},
            {"raising a main window raises what it owns with it",
             [&] { SetWindowPos(a.main, HWND_TOP, 0, 0, 0, 0, kRaise); }, aOverB},
            {"SWP_NOOWNERZORDER moves the window alone",
             [&] { SetWindowPos(b.dialog, HWND_TOP, 0, 0, 0, 0, kRaise | SWP_NOOWNERZORDER); },
             {b.dialog, a.dialog, a.background, a.main, b.background, b.main}},
            {"placing a group after a window puts the whole group there",
             [&] { SetWindowPos(b.background, a.main, 0, 0, 0, 0, kRaise); },
             {a.dialog, a.background, a.main, b.dialog, b.background, b.main}},
            {"a main window sent to the bottom alone leaves what it owns where it was",
             [&] { SetWindowPos(a.main, HWND_BOTTOM, 0, 0, 0, 0, kRaise | SWP_NOOWNERZORDER); },
             {a.dialog, a.background, b.dialog, b.background, b.main, a.main}},
            {"an owned window sent to the bottom takes its group there",
             [&] { SetWindowPos(a.dialog, HWND_BOTTOM, 0, 0, 0, 0, kRaise); }, bOverA},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_EQ(ZOrder(all), step.expected);
        }
        // Destroying each main window takes its owned background and dialog with it.
        for (HWND hwnd : {a.main, b.main})
            DestroyWindow(hwnd);
    });
}
