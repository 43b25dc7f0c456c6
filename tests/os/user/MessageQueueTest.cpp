// Message queues: posting, sending across threads, time-outs, quitting, timers and registered descriptors.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <poll.h>
#include <ctime>
#include <string>
#include <unistd.h>

#include "UserTestSupport.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"
#include "os/kernel/Thread.h"
#include "os/user/DescriptorWatch.h"
#include "os/user/ThreadQueue.h"
#include "os/user/WinUser.h"

using namespace usertest;

namespace {

// Runs the calling thread's loop until `done` holds, failing (not hanging) when it takes longer than the
// guard. A guard timer makes sure the loop wakes to look at the clock.
bool PumpUntil(const std::function<bool()>& done)
{
    // The guard is a thread timer with a system-chosen id firing every 100 ms, so GetMessageW
    // returns at least that often and the deadline is checked even when `done` waits for something
    // that never comes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    UINT_PTR guard = SetTimer(nullptr, 0, 100, nullptr);
    MSG msg;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            KillTimer(nullptr, guard);
            return false;
        }
        // GetMessageW gives 0 for WM_QUIT and -1 on failure; either ends the loop, and the answer
        // is then whatever `done` says.
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, guard);
    // `done` is asked once more so that a loop ended by WM_QUIT still succeeds when the condition
    // holds.
    return done();
}

// The wParam of every WM_USER the recorder holds, in the order they came.
std::vector<WPARAM> UserMessages(const Recorder& recorder)
{
    std::vector<WPARAM> values;
    for (const Received& received : recorder.Of(WM_USER))
        values.push_back(received.wParam);
    return values;
}

} // namespace

TEST(MessageQueue, PostedMessagesArriveInOrderOnTheOwningThread)
{
    UiThread ui;
    Recorder recorder;
    HWND hwnd = nullptr;
    // The window is made on the UI thread, so that thread owns it and takes the posts from its
    // queue.
    ASSERT_TRUE(ui.Invoke([&] { hwnd = CreateRecordingWindow(recorder, WS_POPUP); }));
    ASSERT_NE(hwnd, nullptr);

    std::vector<WPARAM> expected;
    // 200 posts numbered 0..199 in wParam, so any loss or reordering shows in the comparison.
    for (WPARAM i = 0; i < 200; ++i) {
        ASSERT_TRUE(PostMessageW(hwnd, WM_USER, i, 0));
        expected.push_back(i);
    }
    // Each invocation gives the loop another turn; it takes the posted messages between them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (UserMessages(recorder).size() < expected.size() && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(ui.Invoke([] {}));
    EXPECT_EQ(UserMessages(recorder), expected);
    // Every message was handled on the UI thread, never on the posting one.
    for (const Received& received : recorder.Of(WM_USER))
        EXPECT_EQ(received.threadId, ui.Id());
    // The window is destroyed on the thread that made it.
    ui.Invoke([&] { DestroyWindow(hwnd); });
}

TEST(MessageQueue, PostAndSendToADeadWindowFail)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    ASSERT_TRUE(IsWindow(hwnd));
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));

    // The last error is cleared before the failing calls so the code checked comes from them.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 1, 2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 1, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // Preset to 7 so the check below shows the failed call wrote 0.
    DWORD_PTR result = 7;
    EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(result, 0u);
    // None of the three calls reached the window procedure.
    EXPECT_TRUE(recorder.Of(WM_USER).empty());
}

TEST(MessageQueue, MessagesPostedToADestroyedWindowAreNotDelivered)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 1, 0));
    // A thread message, bound to no window, queued beside the window's own.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0));
    ASSERT_TRUE(DestroyWindow(hwnd));
    MSG msg;
    // Destroying the window dropped its queued WM_USER, while the thread message survives.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, ThreadMessagesNeedAThreadWithAQueue)
{
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    std::promise<DWORD> queueReady;
    std::promise<MSG> received;
    std::thread receiver([&] {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the first call of the window system makes the queue
        // The id is handed over only after the queue exists, so the post below always finds one.
        queueReady.set_value(GetCurrentThreadId());
        GetMessageW(&msg, nullptr, 0, 0);
        received.set_value(msg);
    });
    DWORD threadId = queueReady.get_future().get();
    ASSERT_TRUE(PostThreadMessageW(threadId, WM_USER, 5, 6));
    auto message = received.get_future();
    // The wait is bounded so a lost message fails the test instead of hanging it.
    ASSERT_EQ(message.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    MSG msg = message.get();
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(msg.lParam, 6);
    receiver.join();
    // Once the thread has ended its queue is gone.
    EXPECT_FALSE(PostThreadMessageW(threadId, WM_USER, 0, 0));
}

TEST(MessageQueue, PeekHonoursWindowAndRangeFilters)
{
    Recorder a;
    Recorder b;
    HWND first = CreateRecordingWindow(a, WS_POPUP);
    HWND second = CreateRecordingWindow(b, WS_POPUP);
    HWND child = CreateRecordingWindow(b, WS_CHILD, 0, second);
    PostMessageW(first, WM_USER + 1, 0, 0);
    PostMessageW(child, WM_USER + 2, 0, 0);
    PostMessageW(second, WM_USER + 3, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 0, 0);

    MSG msg;
    // The filter `second` takes messages for `second` and its child; the child's, posted first,
    // comes out.
    ASSERT_TRUE(PeekMessageW(&msg, second, 0, 0, PM_REMOVE)); // the window and its children
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // Within the range, WM_USER + 3 was posted before WM_USER + 4 and comes first; PM_NOREMOVE
    // leaves it queued.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 4, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)); // thread messages only
    EXPECT_EQ(msg.message, WM_USER + 4u);
    // What is left comes out in posting order: WM_USER + 1 for `first`, then the WM_USER + 3 the
    // peek above left behind.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(first);
    DestroyWindow(second);
    // Destroying `second` took its child with it.
    EXPECT_FALSE(IsWindow(child));
}

TEST(MessageQueue, QuitEndsGetMessageAfterThePostedMessages)
{
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 1, 0);
    // The quit is posted between two messages but WM_QUIT comes out only once no posted message is
    // left, so both WM_USER messages come first.
    PostQuitMessage(42);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 2, 0);
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 2u);
    // GetMessageW returns FALSE for WM_QUIT and puts the exit code in wParam.
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 42u);
    // Taking WM_QUIT cleared it; nothing is left.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, CrossThreadSendRunsOnTheOwnerAndReturnsItsResult)
{
    UiThread ui;
    Recorder recorder;
    // The answer is wParam * 2 + lParam: 20 * 2 + 1 = 41 for the plain send, 5 * 2 + 0 = 10 for
    // the timed one.
    recorder.SetHandler([](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_USER)
            return static_cast<LRESULT>(wParam * 2 + static_cast<WPARAM>(lParam));
        return std::nullopt;
    });
    HWND hwnd = nullptr;
    ASSERT_TRUE(ui.Invoke([&] { hwnd = CreateRecordingWindow(recorder, WS_POPUP); }));

    // The send blocks this thread until the UI thread has run the handler, then hands back its
    // result.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 20, 1), 41);
    DWORD_PTR result = 0;
    // A nonzero return means success; the answer comes through `result`.
    EXPECT_NE(SendMessageTimeoutW(hwnd, WM_USER, 5, 0, SMTO_ABORTIFHUNG, kGuardMs, &result), 0);
    EXPECT_EQ(result, 10u);
    auto received = recorder.Of(WM_USER);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].threadId, ui.Id());
    EXPECT_NE(received[0].threadId, GetCurrentThreadId());
    ui.Invoke([&] { DestroyWindow(hwnd); });
}

TEST(MessageQueue, TwoThreadsSendingToEachOtherAtOnceDoNotDeadlock)
{
    UiThread left;
    UiThread right;
    Recorder leftRecorder;
    Recorder rightRecorder;
    HWND leftWindow = nullptr;
    HWND rightWindow = nullptr;
    ASSERT_TRUE(left.Invoke([&] { leftWindow = CreateRecordingWindow(leftRecorder, WS_POPUP); }));
    ASSERT_TRUE(right.Invoke([&] { rightWindow = CreateRecordingWindow(rightRecorder, WS_POPUP); }));

    // On WM_APP each window waits until the other one is also about to send, then sends WM_USER to it; the
    // answer to WM_USER is the own thread's id. Both sends are in flight at the same moment.
    std::atomic<int> arrived{0};
    std::promise<LRESULT> leftGot;
    std::promise<LRESULT> rightGot;
    auto handler = [&](HWND other, std::promise<LRESULT>& got) {
        // Each handler captures `other` by value and its promise by reference; both windows exist
        // before the factory is called.
        return [&, other](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_USER)
                return static_cast<LRESULT>(GetCurrentThreadId());
            if (message != WM_APP)
                return std::nullopt;
            // Counting arrivals and spinning until both have come puts both threads inside a
            // WM_APP handler before either sends, so each send waits on a thread that is itself
            // waiting; both finish only if a thread blocked in SendMessageW still serves the sends
            // that reach it.
            ++arrived;
            while (arrived.load() < 2)
                std::this_thread::yield();
            got.set_value(SendMessageW(other, WM_USER, 0, 0));
            return 0;
        };
    };
    leftRecorder.SetHandler(handler(rightWindow, leftGot));
    rightRecorder.SetHandler(handler(leftWindow, rightGot));
    auto leftResult = leftGot.get_future();
    auto rightResult = rightGot.get_future();
    ASSERT_TRUE(PostMessageW(leftWindow, WM_APP, 0, 0));
    ASSERT_TRUE(PostMessageW(rightWindow, WM_APP, 0, 0));

    ASSERT_EQ(leftResult.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    ASSERT_EQ(rightResult.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    // Each answer is the other thread's id, so each WM_USER ran on the thread that owns the window
    // it was sent to.
    EXPECT_EQ(leftResult.get(), static_cast<LRESULT>(right.Id()));
    EXPECT_EQ(rightResult.get(), static_cast<LRESULT>(left.Id()));
    // Each window is destroyed on the thread that made it.
    left.Invoke([&] { DestroyWindow(leftWindow); });
    right.Invoke([&] { DestroyWindow(rightWindow); });
}

TEST(MessageQueue, SendTimeoutToAThreadThatDoesNotLookAtItsQueue)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::promise<HWND> created;
    Recorder recorder;
    // The thread makes its window and then blocks on the condition variable, so no send to the
    // window can be served until it is released.
    std::thread hung([&] {
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
        created.set_value(hwnd);
        {
            // Busy elsewhere: not in any loop of the window system.
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        }
        MSG msg;
        // Once released the thread empties its queue; a send still pending from before would be
        // recorded here as WM_USER.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        // A send to its own window calls the handler directly; it shows the window still works, so
        // the missing WM_USER is not for lack of a window.
        SendMessageW(hwnd, WM_USER + 1, 0, 0);
        DestroyWindow(hwnd);
    });
    HWND hwnd = created.get_future().get();

    DWORD_PTR result = 99;
    SetLastError(0);
    // The time-out is 50 ms; `result` starts at 99 so the check below shows the failed call
    // cleared it.
    EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    hung.join();
    // The message that timed out before the thread looked was withdrawn, never delivered late.
    EXPECT_TRUE(recorder.Of(WM_USER).empty());
    EXPECT_EQ(recorder.Of(WM_USER + 1).size(), 1u);
}

TEST(MessageQueue, SendToAThreadThatEndsFailsInsteadOfHanging)
{
    std::promise<HWND> created;
    std::promise<void> proceed;
    auto proceeding = proceed.get_future();
    Recorder recorder;
    std::thread ending([&] {
        created.set_value(CreateRecordingWindow(recorder, WS_POPUP));
        // The thread waits for the signal and ends, never calling anything that serves sends.
        proceeding.wait();
        // Ends without ever looking at the queue; the thread's windows go with it.
    });
    HWND hwnd = created.get_future().get();
    // The send runs on its own thread so this one can let `ending` finish while the send waits;
    // the last error is read there because it is kept per thread.
    auto sender = std::async(std::launch::async, [hwnd] {
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, kGuardMs, &result);
        return std::make_pair(ok, GetLastError());
    });
    // Give the send a chance to be queued before the thread ends; either order must end the send.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    proceed.set_value();
    ending.join();
    ASSERT_EQ(sender.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    auto [ok, error] = sender.get();
    EXPECT_EQ(ok, 0);
    // The send ends because the window is gone, reported as an invalid handle and not as a
    // time-out.
    EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(recorder.Of(WM_USER).empty());
}

TEST(MessageQueue, SendNotifyDoesNotWaitAndIsDeliveredInTheLoop)
{
    UiThread ui;
    Recorder recorder;
    HWND hwnd = nullptr;
    ASSERT_TRUE(ui.Invoke([&] { hwnd = CreateRecordingWindow(recorder, WS_POPUP); }));
    std::mutex gate;
    // This thread holds `gate`, so the UI thread blocks on it once inside the invoked body.
    std::unique_lock hold(gate);
    std::atomic<bool> busy{false};
    // The thread is kept busy inside a send while the notification is queued behind it.
    std::thread blocker([&] {
        ui.Invoke([&] {
            // `busy` is set before blocking, so the spin below knows the UI thread is stuck inside
            // the call.
            busy = true;
            std::lock_guard wait(gate);
        });
    });
    while (!busy.load())
        std::this_thread::yield();
    // The notification is sent across threads, so it returns at once while the UI thread is busy
    // and the handler has not run.
    EXPECT_TRUE(SendNotifyMessageW(hwnd, WM_USER, 3, 0));
    EXPECT_TRUE(recorder.Of(WM_USER).empty());
    // Releasing the gate lets the blocked call finish and the UI thread go back to its loop.
    hold.unlock();
    blocker.join();
    // One more turn of the UI thread's loop, after which the notification has been handled there.
    ASSERT_TRUE(ui.Invoke([] {}));
    auto received = recorder.Of(WM_USER);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].threadId, ui.Id());
    ui.Invoke([&] { DestroyWindow(hwnd); });
}

TEST(MessageQueue, WindowTimersFireUntilKilled)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    int fast = 0;
    bool checked = false;
    int fastWhenChecked = -1;
    recorder.SetHandler([&](HWND window, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TIMER)
            return std::nullopt;
        // On the third tick of timer 1 it is killed and timer 2 started; timer 2's tick records
        // how many timer-1 ticks had come by then.
        if (wParam == 1 && ++fast == 3) {
            EXPECT_TRUE(KillTimer(window, 1));
            // Long enough for timer 1 to have fired several more times had it been left running.
            SetTimer(window, 2, 150, nullptr);
        } else if (wParam == 2) {
            fastWhenChecked = fast;
            checked = true;
            KillTimer(window, 2);
        }
        return 0;
    });
    // With a window, SetTimer returns the id it was given.
    ASSERT_EQ(SetTimer(hwnd, 1, 10, nullptr), 1u);
    ASSERT_TRUE(PumpUntil([&] { return checked; }));
    EXPECT_EQ(fastWhenChecked, 3);
    // Timer 1 is already gone, so killing it again fails.
    EXPECT_FALSE(KillTimer(hwnd, 1));
    DestroyWindow(hwnd);
}

namespace {
// Calls of CountingTimerProc, reset at the start of the test that uses it.
std::atomic<int> g_timerProcCalls{0};
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_timerProcCalls;
}
// Belongs to no timer; it fails the test if it is ever called.
void ForgedTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    ADD_FAILURE() << "a timer procedure nobody registered was called";
}
} // namespace

TEST(MessageQueue, ThreadTimerProceduresRunThroughDispatch)
{
    g_timerProcCalls = 0;
    // With no window SetTimer picks the id; the procedure runs when DispatchMessageW handles the
    // timer's WM_TIMER.
    UINT_PTR id = SetTimer(nullptr, 0, 10, CountingTimerProc);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil([] { return g_timerProcCalls >= 2; }));
    EXPECT_TRUE(KillTimer(nullptr, id));

    // A WM_TIMER posted by anyone, naming a procedure no timer of this thread has, runs nothing.
    PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 77, reinterpret_cast<LPARAM>(&ForgedTimerProc));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // Dispatch returns 0 without calling the address in lParam, since no timer of this thread has
    // that procedure.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
}

TEST(MessageQueue, RegisteredDescriptorWakesTheThreadsLoop)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::promise<DWORD> calledOn;
    std::promise<void> registered;
    std::thread loop([&] {
        char byte = 0;
        // The callback reads the byte so the pipe stops being readable, records the thread it ran
        // on and ends the loop with WM_QUIT.
        auto watch = os::user::DescriptorWatch::Register(fds[0], POLLIN, [&](short revents) {
            EXPECT_TRUE(revents & POLLIN);
            ASSERT_EQ(read(fds[0], &byte, 1), 1);
            calledOn.set_value(GetCurrentThreadId());
            PostQuitMessage(0);
        });
        ASSERT_TRUE(watch.Valid());
        registered.set_value();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        // The loop ends only through the callback's WM_QUIT, by which time the byte has been read.
        EXPECT_EQ(byte, 'x');
    });
    // The byte is written only after the watch exists on the loop thread.
    registered.get_future().wait();
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    auto called = calledOn.get_future();
    ASSERT_EQ(called.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
    // The callback ran on the loop thread that registered it, not on the writer.
    EXPECT_NE(called.get(), GetCurrentThreadId());
    loop.join();
    close(fds[0]);
    close(fds[1]);
}

TEST(MessageQueue, DescriptorCallbackMayEndItsOwnRegistration)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Two bytes and no read in the callback keep the pipe readable throughout.
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    int calls = 0;
    // Declared before Register so the callback can capture it by reference and end the
    // registration it runs in.
    os::user::DescriptorWatch watch;
    watch = os::user::DescriptorWatch::Register(fds[0], POLLIN, [&](short) {
        ++calls;
        watch.Reset(); // the descriptor stays readable, but nothing runs again
    });
    ASSERT_TRUE(watch.Valid());
    MSG msg;
    // Three peeks give the loop three chances to run the callback; only the first does.
    for (int i = 0; i < 3; ++i)
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(watch.Valid());
    close(fds[0]);
    close(fds[1]);
}

TEST(MessageQueue, SentMessagesAreServedWhileWaitingForPostedOnes)
{
    std::promise<HWND> created;
    Recorder recorder;
    std::thread waiter([&] {
        HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
        created.set_value(hwnd);
        // Waits for exactly one posted message, filtered, while sends come in.
        MSG msg;
        // The filter admits only WM_APP, yet the WM_USER sent below is handled during this wait.
        GetMessageW(&msg, nullptr, WM_APP, WM_APP);
        EXPECT_EQ(msg.message, WM_APP);
        DestroyWindow(hwnd);
    });
    HWND hwnd = created.get_future().get();
    DWORD_PTR result = 0;
    // Returns once the handler has run on the waiting thread.
    EXPECT_NE(SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, kGuardMs, &result), 0);
    EXPECT_EQ(recorder.Of(WM_USER).size(), 1u);
    // The WM_APP ends the wait; the thread then destroys its window and ends.
    PostMessageW(hwnd, WM_APP, 0, 0);
    waiter.join();
}

TEST(MessageQueue, MsgWaitEndsOnAHandleOnInputOrOnItsTimeOut)
{
    // `first` is manual-reset, `second` auto-reset; both start unset.
    os::kernel::UniqueHandle first(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    os::kernel::UniqueHandle second(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    HANDLE handles[] = {first.Get(), second.Get()};

    // No handle is set and nothing is queued, so the 30 ms run out.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);

    std::thread setter([&] { SetEvent(second.Get()); });
    // The result is WAIT_OBJECT_0 plus the index of the signalled handle, 1 for `second`.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, kGuardMs, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    setter.join();
    // The auto-reset event was taken by the wait.
    EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_TIMEOUT);

    // With two handles, a wake for input is reported as WAIT_OBJECT_0 + 2, one past the last
    // handle index; this post is what the next waits look for.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    // Posted messages do not end a wait that asks only for timers.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 30, QS_TIMER), WAIT_TIMEOUT);
    // A posted message waiting already ends a wait that asks for posted messages, seen before or not.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, handles, kGuardMs, QS_POSTMESSAGE, 0), WAIT_OBJECT_0 + 2);
    MSG msg;
    // The message is still queued after the waits and is taken here.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    // With no handles a wake for input is WAIT_OBJECT_0 + 0, so WAIT_OBJECT_0 means the timer
    // ended the wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kGuardMs, QS_TIMER), WAIT_OBJECT_0);
    KillTimer(nullptr, timer);

    SetLastError(0);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, TRUE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A loop that waits only for posted messages (QS_ALLPOSTMESSAGE, outside QS_ALLINPUT) must wake for a message
// another thread posts to it, WM_QUIT included: that is how a window thread is asked to end.
TEST(MessageQueue, MsgWaitForAllPostedMessagesWakesForAThreadMessage)
{
    std::promise<DWORD> ready;
    std::future<DWORD> threadId = ready.get_future();
    std::promise<DWORD> outcome;
    std::future<DWORD> result = outcome.get_future();
    std::thread waiter([&] {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes the thread's queue
        ready.set_value(GetCurrentThreadId());
        // Only posted messages can end this wait; having no handles, WAIT_OBJECT_0 means one
        // arrived.
        outcome.set_value(MsgWaitForMultipleObjects(0, nullptr, FALSE, kGuardMs, QS_ALLPOSTMESSAGE));
        // Takes the WM_QUIT so the thread ends with its queue empty.
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    });
    const DWORD id = threadId.get();
    // For 50 ms nothing is posted, and the wait must still be running.
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // WM_QUIT goes in as an ordinary thread message and must end the wait like any other post.
    ASSERT_TRUE(PostThreadMessageW(id, WM_QUIT, 0, 0));
    EXPECT_EQ(result.get(), WAIT_OBJECT_0);
    waiter.join();

    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    // The high word tells what kinds are queued, the low word what kinds are new since the queue
    // was last looked at.
    const DWORD status = GetQueueStatus(QS_ALLPOSTMESSAGE);
    EXPECT_EQ(HIWORD(status), QS_ALLPOSTMESSAGE); // one is queued
    EXPECT_EQ(LOWORD(status), QS_ALLPOSTMESSAGE); // and it is new since the thread last looked
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, MsgWaitServesSendsAndReportsAbandonedMutexes)
{
    Recorder recorder;
    recorder.SetHandler([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER)
            return static_cast<LRESULT>(wParam + 1);
        return std::nullopt;
    });
    HWND hwnd = CreateRecordingWindow(recorder, WS_POPUP);
    os::kernel::UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE doneHandle = done.Get();
    // The sender gets its answer while this thread waits for the event only (no QS_SENDMESSAGE asked),
    // and then sets the event.
    std::thread sender([&] {
        LRESULT answer = SendMessageW(hwnd, WM_USER, 41, 0);
        EXPECT_EQ(answer, 42);
        SetEvent(doneHandle);
    });
    // Only posted messages and the event are asked for; the send is served inside the wait anyway,
    // and the event it leads to ends the wait at index 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &doneHandle, FALSE, kGuardMs, QS_POSTMESSAGE), WAIT_OBJECT_0);
    sender.join();
    EXPECT_EQ(recorder.Of(WM_USER).size(), 1u);

    os::kernel::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    HANDLE mutexHandle = mutex.Get();
    // Takes the mutex and ends without releasing it.
    std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutexHandle, 0), WAIT_OBJECT_0); });
    owner.join(); // ends while owning the mutex
    // A mutex whose owner ended without releasing it gives WAIT_ABANDONED_0 and passes to this
    // thread, which is why it can release it.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &mutexHandle, FALSE, kGuardMs, QS_ALLINPUT), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutexHandle));
    DestroyWindow(hwnd);
}

TEST(MessageQueue, DescriptorReadinessTakesItsTurnInTheQueueAndIsNeverReentered)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const DWORD self = GetCurrentThreadId();
    std::vector<std::string> seen;
    int depth = 0;
    int deepest = 0;
    int bytesRead = 0;
    // `depth` counts nested runs of the callback and `deepest` keeps the highest; above 1 would
    // mean the callback ran again inside its own nested loop.
    auto watch = os::user::DescriptorWatch::Register(fds[0], POLLIN, [&](short) {
        deepest = std::max(deepest, ++depth);
        seen.push_back("descriptor");
        if (depth == 1) {
            // A nested loop, as a modal dialog entered from script runs one: the descriptor is still unread.
            PostThreadMessageW(self, WM_APP + 9, 0, 0);
            MSG inner;
            while (GetMessageW(&inner, nullptr, 0, 0) > 0) {
                seen.push_back("inner " + std::to_string(inner.message - WM_APP));
                if (inner.message == WM_APP + 9)
                    break;
            }
            // The byte is read only after the nested loop, so the pipe stays readable throughout
            // it and any re-entry would have raised `deepest`.
            char byte = 0;
            if (read(fds[0], &byte, 1) == 1)
                ++bytesRead;
        }
        --depth;
    });
    ASSERT_TRUE(watch.Valid());

    MSG msg;
    PostThreadMessageW(self, WM_APP + 1, 0, 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // Looking at the queue runs nothing.
    for (int i = 0; i < 2; ++i) {
        // PM_NOREMOVE shows WM_APP + 1 and runs no callback, though the byte is already written.
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.message, WM_APP + 1u);
    }
    EXPECT_TRUE(seen.empty());
    // The readiness queues behind the message posted before it and ahead of the one posted after it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    seen.push_back("outer " + std::to_string(msg.message - WM_APP));
    // Posted after the readiness, so the callback comes first and WM_APP + 2 is taken by the
    // nested loop, not the outer one.
    PostThreadMessageW(self, WM_APP + 2, 0, 0);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        seen.push_back("outer " + std::to_string(msg.message - WM_APP));
    // Extra peeks show the callback does not run again once the byte is read.
    for (int i = 0; i < 3; ++i)
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);

    EXPECT_EQ(seen, (std::vector<std::string>{"outer 1", "descriptor", "inner 2", "inner 9"}));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(bytesRead, 1);
    close(fds[0]);
    close(fds[1]);
}

namespace {

// Returns the CPU time the calling thread has used, in milliseconds: 1 s and 500000 ns give
// 1000.5.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

} // namespace

TEST(MessageQueue, WaitsForNewInputBlockWhileOlderInputStaysQueued)
{
    // Each case is a way of blocking until new input arrives.
    struct Case {
        const char* name;
        std::function<void()> wait;
    };
    const std::vector<Case> cases = {
        {"WaitMessage", [] { WaitMessage(); }},
        {"MsgWaitForMultipleObjectsEx", [] { MsgWaitForMultipleObjectsEx(0, nullptr, kGuardMs, QS_ALLINPUT, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<DWORD> looping;
        int rounds = 0;
        double cpuMs = 0;
        std::thread loop([&] {
            // A message the loop's filter never takes stays in the queue the whole time.
            PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
            looping.set_value(GetCurrentThreadId());
            const double start = ThreadCpuMs();
            MSG msg;
            // Only WM_APP ends the loop; the WM_USER stays in the queue each round.
            while (!PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE)) {
                // The wait must block until WM_APP is posted: the WM_USER is not new once the
                // filtered peek has looked, and a wait that counted it would return at once and
                // spin.
                c.wait();
                ++rounds;
            }
            cpuMs = ThreadCpuMs() - start;
        });
        DWORD id = looping.get_future().get();
        // A second in which a spinning loop would go round and round.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        PostThreadMessageW(id, WM_APP, 0, 0);
        loop.join();
        // At most two rounds and under 250 ms of CPU over the second show the thread slept instead
        // of spinning.
        EXPECT_LE(rounds, 2);
        EXPECT_LT(cpuMs, 250.0);
    }

    // The same on this thread, without waiting: old input is not new, but it is available.
    MSG msg;
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    // The WM_APP filter leaves the WM_USER queued, but it now counts as seen.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    // With flags 0 only input new since the last look counts, so the zero time-out wait fails.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, 0), WAIT_TIMEOUT);
    // MWMO_INPUTAVAILABLE also counts input already seen, so the same wait succeeds.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
    // The high word shows a posted message queued and the low word nothing new; no timer is set,
    // so QS_TIMER is absent from both.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE | QS_TIMER), static_cast<DWORD>(QS_POSTMESSAGE) << 16);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    // A fresh post sets the new bit in the low word as well.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), (static_cast<DWORD>(QS_POSTMESSAGE) << 16) | QS_POSTMESSAGE);
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), static_cast<DWORD>(QS_POSTMESSAGE) << 16); // seen now
    // Empties the queue so the thread leaves none of its posts behind.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}
