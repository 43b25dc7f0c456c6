// Input and the retrieval stages: simulated mouse and keys, the window under a point, click activation,
// modal popups, Alt+F4, file drops, and the order in which posted messages, input, WM_PAINT and timers come.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "UserTestSupport.h"
#include "os/user/InputSimulation.h"
#include "os/user/WinUser.h"

using namespace usertest;
namespace input = os::user::input;

namespace {

// Runs the body on a new thread and waits for it to end, so the windows, focus, timers and queued
// messages a test makes belong to a thread no other test has used.
void OnFreshThread(const std::function<void()>& body)
{
    std::thread thread(body);
    thread.join();
}

// Takes and dispatches everything the calling thread's queue holds; the messages taken, in order.
std::vector<UINT> Pump()
{
    std::vector<UINT> taken;
    MSG msg;
    // The 100-message cap keeps a message that comes back each time it is taken, such as WM_PAINT
    // for a window that is never validated, from keeping the loop turning forever.
    while (taken.size() < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(msg.message);
        // WM_QUIT is only recorded: it names no window and must not stop the loop, which goes on
        // taking whatever follows it.
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    }
    return taken;
}

// The windows of `of` in z-order, topmost first.
std::vector<HWND> ZOrder(const std::vector<HWND>& of)
{
    std::vector<HWND> order;
    // Walks every top-level window from the top down and keeps only those in `of`, so windows made
    // by anything else do not change the result.
    for (HWND hwnd = GetTopWindow(nullptr); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
        if (std::find(of.begin(), of.end(), hwnd) != of.end())
            order.push_back(hwnd);
    }
    return order;
}

} // namespace

TEST(Input, RetrievalComesInStagesPostedQuitInputPaintTimers)
{
    OnFreshThread([] {
        Recorder recorder;
        // The window covers 100..300 on both axes, so the click at (150, 150) lands in it.
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{100, 100, 300, 300});
        // Takes the messages that creating and showing the window produced, so the later Pump sees
        // only what this test queues.
        Pump();
        // Timer 1 fires every 10 ms; after the 50 ms sleep it is due, so each of the five stages
        // holds something when the queue is read.
        SetTimer(hwnd, 1, 10, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the timer is due
        InvalidateRect(hwnd, nullptr, FALSE);
        input::Click(150, 150);
        // Posted after the input, retrieved before it.
        PostMessageW(hwnd, WM_APP, 0, 0);
        PostQuitMessage(3);
        // One Pump takes everything at once, so the order comes from the retrieval stages and not
        // from when each item was queued: the click was made before the post and the quit, yet
        // comes after them.
        std::vector<UINT> taken = Pump();
        ASSERT_GE(taken.size(), 7u);
        // Only the first seven are compared; what follows them, such as further timer ticks, is
        // left unchecked.
        taken.resize(7);
        EXPECT_EQ(taken, (std::vector<UINT>{WM_APP, WM_QUIT, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_PAINT,
                                            WM_TIMER}));
        KillTimer(hwnd, 1);
        DestroyWindow(hwnd);
    });
}

TEST(Input, PaintFollowsTheUpdateAreaUntilValidated)
{
    OnFreshThread([] {
        Recorder recorder;
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{0, 0, 200, 100});
        // Dispatching the first WM_PAINT lets the default handling validate the window, so the
        // update area starts empty.
        Pump();
        RECT update{};
        EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
        RECT first{10, 10, 20, 20};
        RECT second{50, 5, 500, 15}; // clipped to the client area
        InvalidateRect(hwnd, &first, FALSE);
        InvalidateRect(hwnd, &second, TRUE);
        EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
        // The update area is the bounding box of both: the second rectangle is clipped by the
        // 200-wide client area to {50, 5, 200, 15}, and joined with {10, 10, 20, 20} gives left
        // 10, top 5, right 200, bottom 20.
        EXPECT_EQ(std::vector<LONG>({update.left, update.top, update.right, update.bottom}),
                  std::vector<LONG>({10, 5, 200, 20}));
        // A window that does not validate keeps getting WM_PAINT.
        MSG msg;
        // Taking WM_PAINT with PM_REMOVE but without dispatching validates nothing, so the second
        // peek finds it again.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.message, WM_PAINT);
        }
        // Clears the recorder so the counts below hold only what UpdateWindow caused.
        recorder.Clear();
        // UpdateWindow paints at once, past the queue; the default handling validates and erases.
        EXPECT_TRUE(UpdateWindow(hwnd));
        EXPECT_EQ(recorder.Of(WM_PAINT).size(), 1u);
        // WM_ERASEBKGND comes because the second InvalidateRect asked for the background to be
        // erased.
        EXPECT_EQ(recorder.Of(WM_ERASEBKGND).size(), 1u);
        EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        // A hidden window is not painted until it shows again.
        ShowWindow(hwnd, SW_HIDE);
        InvalidateRect(hwnd, nullptr, FALSE);
        // While the window is hidden the new update area produces no WM_PAINT; it stays pending
        // and shows up once the window is shown again.
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        // SW_SHOWNA shows the window without activating it, so only visibility changes between the
        // two peeks.
        ShowWindow(hwnd, SW_SHOWNA);
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        DestroyWindow(hwnd);
    });
}

TEST(Input, WindowFromPointFollowsZOrderVisibilityEnabledStateAndLayeredPixels)
{
    OnFreshThread([] {
        Recorder recorder;
        // In screen coordinates `back` spans x 1000..1400, y 100..500; `front` spans x 1100..1300,
        // y 100..300, and its disabled child takes front's client area 0..50 on each axis.
        HWND back = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{1000, 100, 1400, 500});
        HWND front = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{1100, 100, 1300, 300});
        HWND disabledChild = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, front,
                                                   RECT{0, 0, 50, 50});
        // The hidden window has the same rectangle as `back` and is made after `front`, so if
        // hidden windows counted it would be the hit in every case inside `back`.
        HWND hidden = CreateRecordingWindow(recorder, WS_POPUP, 0, nullptr, RECT{1000, 100, 1400, 500});
        HWND layered = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED, nullptr,
                                             RECT{1000, 400, 1100, 500});
        // The layered window's left half is transparent.
        input::SetTransparentPixelTest([layered](HWND hwnd, POINT client) { return hwnd == layered && client.x < 50; });
        // This window at x 1350..1400, y 450..500 lies wholly inside `back`, yet the case at
        // (1375, 475) expects no window: a disabled top-level window ends the search instead of
        // passing the point to what is beneath it.
        HWND disabledTop = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE | WS_DISABLED, 0, nullptr,
                                                 RECT{1350, 450, 1400, 500});
        // Each case holds its name, the screen point to test and the window WindowFromPoint must
        // give, or nullptr for none.
        struct Case {
            const char* name;
            POINT point;
            HWND expected;
        };
        const std::vector<Case> cases = {
            {"only the back window there", {1050, 150}, back},
            {"the front window covers the back one; the hidden one above counts for nothing", {1250, 250}, front},
            {"a disabled child leaves its parent", {1110, 110}, front},
            {"an opaque pixel of a layered window", {1075, 450}, layered},
            {"a transparent pixel lets the mouse through", {1025, 450}, back},
            {"a disabled top-level window is not reported", {1375, 475}, nullptr},
            {"nothing there", {50, 900}, nullptr},
        };
        for (const Case& c : cases) {
            // SCOPED_TRACE adds the case's name to any failure reported in this round.
            SCOPED_TRACE(c.name);
            EXPECT_EQ(WindowFromPoint(c.point), c.expected);
        }
        // Clears the hook so it does not outlive the window it looks for.
        input::SetTransparentPixelTest(nullptr);
        (void)disabledChild;
        // Destroying `front` also destroys its child, so the child is left out of this list.
        for (HWND hwnd : {back, front, hidden, layered, disabledTop})
            DestroyWindow(hwnd);
    });
}

TEST(Input, ClickOnAPageActivatesItsWholeStackAndReachesThePageInClientCoordinates)
{
    OnFreshThread([] {
        Recorder recorder;
        struct Stack {
            HWND main, background, dialog, page;
        };
        // Each stack is a chain of owned popups, main owning background owning dialog, all with
        // the same 300 by 300 rectangle, plus a page that is a child of the dialog at client
        // 10..210.
        auto makeStack = [&](int left) {
            Stack stack{};
            RECT rect{left, 100, left + 300, 400};
            stack.main = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, rect);
            stack.background = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, stack.main, rect);
            stack.dialog = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, stack.background, rect);
            stack.page = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, stack.dialog, RECT{10, 10, 210, 210});
            return stack;
        };
        Stack a = makeStack(100);
        // Stack A spans x 100..400 and stack B x 300..600, so the click at (150, 160) lies only in
        // A, inside A's page at screen 110..310.
        Stack b = makeStack(300); // above stack A, overlapping its right part
        Pump();
        // B's dialog is active before the click, so any activation of A comes from the click.
        ASSERT_EQ(GetActiveWindow(), b.dialog);
        recorder.Clear();

        input::Click(150, 160);
        Pump();
        EXPECT_EQ(GetActiveWindow(), a.dialog);
        EXPECT_EQ(GetForegroundWindow(), a.dialog);
        const std::vector<HWND> all = {a.main, a.background, a.dialog, b.main, b.background, b.dialog};
        // The whole of stack A comes above stack B, and within each stack owned windows stay above
        // their owners: dialog, background, main.
        EXPECT_EQ(ZOrder(all), (std::vector<HWND>{a.dialog, a.background, a.main, b.dialog, b.background, b.main}));

        std::vector<std::string> seen;
        for (const Received& received : recorder.All()) {
            // Only A's page and dialog are followed; messages for every other window are skipped.
            const char* name = received.hwnd == a.page ? "page" : received.hwnd == a.dialog ? "dialog" : nullptr;
            if (!name)
                continue;
            switch (received.message) {
            case WM_NCHITTEST: seen.push_back(std::string(name) + " hit test"); break;
            case WM_MOUSEACTIVATE: seen.push_back(std::string(name) + " mouse activate"); break;
            case WM_ACTIVATE: seen.push_back(std::string(name) + " activate"); break;
            case WM_SETCURSOR: seen.push_back(std::string(name) + " set cursor"); break;
            case WM_LBUTTONDOWN: seen.push_back(std::string(name) + " button down"); break;
            case WM_LBUTTONUP: seen.push_back(std::string(name) + " button up"); break;
            default: break;
            }
        }
        // The move that brought the cursor there comes first: hit test and cursor.
        EXPECT_EQ(seen, (std::vector<std::string>{"page hit test", "page set cursor", "page hit test",
                                                  "page mouse activate", "dialog activate", "page set cursor",
                                                  "page hit test", "page set cursor", "page button down",
                                                  "page button up"}));
        auto down = recorder.Of(WM_LBUTTONDOWN);
        ASSERT_EQ(down.size(), 1u);
        // Coordinates are relative to the page's client origin at screen (110, 110): 150 - 110 =
        // 40 and 160 - 110 = 50.
        EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 150 - 110);
        EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 160 - 110);
        // wParam holds the buttons and keys down at the time, here only the left button.
        EXPECT_EQ(down[0].wParam, MK_LBUTTON);
        // Destroying each main window also destroys the windows it owns, and with the dialogs
        // their pages.
        for (HWND hwnd : {a.main, b.main})
            DestroyWindow(hwnd);
    });
}

TEST(Input, ClickOnAnOwnerDisabledByAModalPopupActivatesAndFlashesThePopup)
{
    OnFreshThread([] {
        Recorder recorder;
        // The owner spans x 100..400, y 600..900, so the click at (200, 700) falls on it; the
        // popup it owns sits to its right.
        HWND owner = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{100, 600, 400, 900});
        HWND popup = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, owner, RECT{500, 600, 700, 800});
        // Disabling the owner while its owned popup stays enabled sets up the modal case the click
        // is tested against.
        EnableWindow(owner, FALSE);
        HWND other = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{800, 600, 900, 700});
        Pump();
        // The later-made `other` is active, so activating the popup is the click's doing.
        ASSERT_EQ(GetActiveWindow(), other);
        recorder.Clear();

        input::Click(200, 700);
        Pump();
        EXPECT_EQ(GetActiveWindow(), popup);
        EXPECT_EQ(GetForegroundWindow(), popup);
        // The disabled owner gets no button message at all.
        EXPECT_TRUE(recorder.Of(WM_LBUTTONDOWN).empty());
        auto cursor = recorder.Of(WM_SETCURSOR);
        ASSERT_FALSE(cursor.empty());
        EXPECT_EQ(cursor[0].hwnd, owner);
        // WM_SETCURSOR still goes to the owner, with HTERROR in the low word of lParam and the
        // mouse message that caused it in the high word; the cast gets HTERROR's negative value
        // back from the unsigned word.
        EXPECT_EQ(static_cast<short>(LOWORD(cursor[0].lParam)), HTERROR);
        EXPECT_EQ(HIWORD(cursor[0].lParam), WM_LBUTTONDOWN);
        // Activated, then the caption flashes off and on.
        std::vector<WPARAM> captions;
        for (const Received& received : recorder.Of(WM_NCACTIVATE)) {
            if (received.hwnd == popup)
                captions.push_back(received.wParam);
        }
        EXPECT_EQ(captions, (std::vector<WPARAM>{TRUE, FALSE, TRUE}));
        // The popup is destroyed together with its owner.
        for (HWND hwnd : {owner, other})
            DestroyWindow(hwnd);
    });
}

TEST(Input, KeysGoToTheFocusAndAltF4ClosesTheActiveWindow)
{
    OnFreshThread([] {
        Recorder recorder;
        HWND top = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{100, 100, 300, 300});
        HWND child = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, top, RECT{0, 0, 50, 50});
        // Focusing the child makes `top` the active window, which the Alt+F4 part relies on.
        SetFocus(child);
        Pump();
        recorder.Clear();

        // The key-down goes to the focus, the child, and not to the active top-level window.
        input::PressKeys({'A'});
        Pump();
        auto down = recorder.Of(WM_KEYDOWN);
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].hwnd, child);
        EXPECT_EQ(down[0].wParam, static_cast<WPARAM>('A'));
        EXPECT_EQ(recorder.Of(WM_KEYUP).size(), 1u);

        recorder.Clear();
        // With Alt held, both the Alt key and F4 arrive as WM_SYSKEYDOWN, hence two of them with
        // F4 second.
        input::PressKeys({VK_MENU, VK_F4});
        Pump();
        auto system = recorder.Of(WM_SYSKEYDOWN);
        ASSERT_EQ(system.size(), 2u);
        EXPECT_EQ(system[1].wParam, static_cast<WPARAM>(VK_F4));
        // Bit 29 of lParam is the context code, set while Alt is down.
        EXPECT_TRUE(system[1].lParam & (LPARAM{1} << 29)); // Alt held
        auto commands = recorder.Of(WM_SYSCOMMAND);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].hwnd, top);
        // The low four bits of the command are masked off before comparing; SC_CLOSE has them
        // clear.
        EXPECT_EQ(commands[0].wParam & 0xFFF0, SC_CLOSE);
        // Destroying `top` took the child with it, so no DestroyWindow is left to call.
        EXPECT_FALSE(IsWindow(top)); // closed by the default handling
    });
}

TEST(Input, DroppedFilesReachTheWindowThatAcceptsThem)
{
    OnFreshThread([] {
        Recorder recorder;
        // Only this window has WS_EX_ACCEPTFILES; its child and `refusing` lack it.
        HWND accepting = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES, nullptr,
                                               RECT{100, 100, 300, 300});
        HWND child = CreateRecordingWindow(recorder, WS_CHILD | WS_VISIBLE, 0, accepting, RECT{0, 0, 50, 50});
        HWND refusing = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{400, 100, 500, 200});
        Pump();
        recorder.Clear();

        // (450, 150) lies in `refusing`, which does not accept files, so the drop reports failure.
        EXPECT_FALSE(input::DropFiles(450, 150, {L"/tmp/a.txt"}));
        // The child covers screen x 100..150, y 100..150; it does not accept files itself, so the
        // drop goes to its accepting parent.
        EXPECT_TRUE(input::DropFiles(120, 130, {L"/tmp/a.txt", L"/tmp/b c.txt"})); // on the child
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, accepting);
        auto drop = reinterpret_cast<HDROP>(msg.wParam);
        // Index 0xFFFFFFFF asks for the number of files instead of a name.
        ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
        wchar_t name[64];
        // The length counts the twelve characters of "/tmp/b c.txt" without the terminating zero;
        // the space is kept as part of the name.
        EXPECT_EQ(DragQueryFileW(drop, 1, name, 64), 12u);
        EXPECT_EQ(std::wstring(name), L"/tmp/b c.txt");
        POINT point{};
        EXPECT_TRUE(DragQueryPoint(drop, &point));
        // The point is in the accepting window's client coordinates: 120 - 100 = 20 and 130 - 100
        // = 30.
        EXPECT_EQ(point.x, 20);
        EXPECT_EQ(point.y, 30);
        // DragFinish frees the drop handle taken from the message.
        DragFinish(drop);
        (void)child;
        for (HWND hwnd : {accepting, refusing})
            DestroyWindow(hwnd);
    });
}

TEST(Input, DragOnTheCaptionOrABorderRunsTheMoveAndSizeLoop)
{
    OnFreshThread([] {
        Recorder recorder;
        // The top 20 pixels are the caption, the bottom-right 10 by 10 pixels a sizing corner; the window
        // cannot become smaller than 150 by 120.
        recorder.SetHandler([](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            if (message == WM_NCHITTEST) {
                RECT rect{};
                GetWindowRect(hwnd, &rect);
                const int x = GET_X_LPARAM(lParam);
                const int y = GET_Y_LPARAM(lParam);
                if (x >= rect.right - 10 && y >= rect.bottom - 10)
                    return HTBOTTOMRIGHT;
                return y < rect.top + 20 ? HTCAPTION : HTCLIENT;
            }
            if (message == WM_GETMINMAXINFO) {
                // Only the minimum tracking size is changed; the rest of the structure keeps the
                // values it came with.
                reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{150, 120};
                return 0;
            }
            return std::nullopt;
        });
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP | WS_VISIBLE, 0, nullptr, RECT{100, 100, 300, 300});
        Pump();
        auto rectOf = [&] {
            RECT rect{};
            GetWindowRect(hwnd, &rect);
            return std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom};
        };
        // The move-and-size messages the test follows; every other message is dropped before
        // comparing.
        const std::vector<UINT> loopMessages = {WM_NCLBUTTONDOWN, WM_SYSCOMMAND,       WM_ENTERSIZEMOVE,
                                                WM_GETMINMAXINFO, WM_MOVING,           WM_SIZING,
                                                WM_WINDOWPOSCHANGING, WM_CAPTURECHANGED, WM_EXITSIZEMOVE};
        struct Case {
            const char* name;
            std::function<void()> drag;
            std::vector<LONG> expected;
            UINT tracking; // WM_MOVING or WM_SIZING
        };
        // Caption case: the window at 100..300 has its caption at y 100..119, so (150, 105) grabs
        // it, and moving by (100, 50) gives 200, 150, 400, 350.
        const std::vector<Case> cases = {
            {"caption: the window follows the cursor", [] { input::Drag({150, 105}, {250, 155}, 2); },
             {200, 150, 400, 350}, WM_MOVING},
            {"corner: the size is held to the minimum tracking size", [] { input::Drag({395, 345}, {260, 200}, 2); },
             {200, 150, 350, 270}, WM_SIZING},
            {"Escape puts the window back",
             [] {
                 // (250, 155) is in the caption of the window at 200..350, 150..270; after a move
                 // of 30 by 15, Escape returns it to where the loop began.
                 input::MoveTo(250, 155);
                 input::Press();
                 input::MoveTo(280, 170);
                 input::PressKeys({VK_ESCAPE});
                 input::Release();
             },
             {200, 150, 350, 270}, WM_MOVING},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            recorder.Clear();
            c.drag();
            Pump();
            EXPECT_EQ(rectOf(), c.expected);
            std::vector<UINT> seen = recorder.Sequence(loopMessages);
            // std::unique folds runs of the same message, such as several WM_WINDOWPOSCHANGING for
            // one step, into one.
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            std::vector<UINT> expected = {WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE};
            if (c.tracking == WM_SIZING)
                expected.insert(expected.begin() + 2, WM_GETMINMAXINFO);
            // One tracking pair stays in `expected`; the loop below strips each further pair from
            // `seen`, always leaving the two closing messages after them.
            expected.insert(expected.end(), {c.tracking, WM_WINDOWPOSCHANGING});
            // Each step: WM_MOVING/WM_SIZING, then the position change.
            while (seen.size() > expected.size() + 2 && seen[expected.size()] == c.tracking)
                seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                           seen.begin() + static_cast<std::ptrdiff_t>(expected.size()) + 2);
            // The loop ends by losing mouse capture and sending WM_EXITSIZEMOVE.
            expected.insert(expected.end(), {WM_CAPTURECHANGED, WM_EXITSIZEMOVE});
            EXPECT_EQ(seen, expected);
            // The loop has released the mouse capture.
            EXPECT_EQ(GetCapture(), nullptr);
        }
        DestroyWindow(hwnd);
    });
}
