// The message calls: posting, sending across threads, retrieving, dispatching, timers.

#include <algorithm>
#include <span>
#include <vector>

#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/kernel/Clock.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::Clock;
using os::user::MessageFilter;
using os::user::SentMessage;
using os::user::ThreadQueue;
using os::user::UserState;
using os::user::WindowRecord;

namespace {

// Copied under the lock so broadcast loops can post or send to each window without holding it.
std::vector<HWND> TopLevelWindows()
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return state.topLevelOrder;
}

// Depth-first: each child is followed by its own descendants before its next sibling.
void CollectDescendantsLocked(UserState& state, HWND hwnd, std::vector<HWND>& out)
{
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return;
    for (HWND child : window->children) {
        out.push_back(child);
        CollectDescendantsLocked(state, child, out);
    }
}

// The filter of GetMessageW/PeekMessageW: a window handle filter covers the window and its descendants,
// (HWND)-1 thread messages only. False for a dead window.
bool BuildFilter(HWND hwnd, UINT filterMin, UINT filterMax, MessageFilter& filter)
{
    filter.min = filterMin;
    filter.max = filterMax;
    if (hwnd == nullptr)
        return true;
    if (hwnd == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
        filter.windows = MessageFilter::Windows::ThreadOnly;
        return true;
    }
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    if (!state.FindLocked(hwnd))
        return false;
    filter.windows = MessageFilter::Windows::Listed;
    filter.listed.push_back(hwnd);
    // A snapshot taken now: children created while GetMessageW waits are not covered.
    CollectDescendantsLocked(state, hwnd, filter.listed);
    return true;
}

// Where a window's messages go: its thread and queue, read under the lock.
struct Target {
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
};

// The thread and queue are copied out so the lock is not held during posting or sending.
bool FindTarget(HWND hwnd, Target& target)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window)
        return false;
    target.threadId = window->threadId;
    target.queue = window->queue;
    return true;
}

BOOL PostToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    UserState& state = UserState::Instance();
    // The lock is held while the message enters the queue, so that a window destroyed at the same time
    // either refuses the post or purges the message: nothing is left for a dead window.
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    // A queue that refuses the message is reported like a dead window. Posted messages carry the
    // point {0, 0}.
    if (!window || !window->queue->Post(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}})) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // namespace

namespace os::user::internal {

// The procedure runs only on the window's own thread. It is read under the lock and called after
// releasing it, so the procedure can call window functions that take the lock themselves.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        UserState& state = UserState::Instance();
        std::lock_guard lock(state.mutex);
        WindowRecord* window = state.FindLocked(hwnd);
        if (!window || window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = window->proc;
    }
    return proc(hwnd, message, wParam, lParam);
}

std::shared_ptr<ThreadQueue> QueueOfWindow(HWND hwnd)
{
    Target target;
    return FindTarget(hwnd, target) ? target.queue : nullptr;
}

// On the own thread the procedure runs at once. Otherwise the message is delivered with no
// replyTo, and the caller never waits for it.
bool Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Target target;
    if (!FindTarget(hwnd, target))
        return false;
    if (target.threadId == GetCurrentThreadId()) {
        CallProc(hwnd, message, wParam, lParam);
        return true;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->task = [hwnd, message, wParam, lParam] { return CallProc(hwnd, message, wParam, lParam); };
    return target.queue->Deliver(std::move(sent));
}

SendOutcome SendToThread(const std::shared_ptr<ThreadQueue>& target, std::function<LRESULT()> task, UINT flags,
                         DWORD timeoutMs, LRESULT* result)
{
    *result = 0;
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self)
        return SendOutcome::NoQueue;
    // SMTO_ABORTIFHUNG refuses before delivery, so a hung receiver never gets the message.
    if ((flags & SMTO_ABORTIFHUNG) && target->IsHung())
        return SendOutcome::Hung;

    auto sent = std::make_shared<SentMessage>();
    sent->task = std::move(task);
    sent->replyTo = self;
    if (!target->Deliver(sent))
        return SendOutcome::ReceiverEnded;

    std::optional<Clock::time_point> deadline;
    if (timeoutMs != INFINITE)
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (sent->state.load() == SentMessage::Done) {
            *result = sent->result;
            return sent->receiverEnded ? SendOutcome::ReceiverEnded : SendOutcome::Answered;
        }
        // Answering what others send meanwhile is what keeps two threads that send to each other going.
        if (!(flags & SMTO_BLOCK) && self->RunSentMessages())
            continue;
        if (deadline && Clock::now() >= *deadline) {
            // With SMTO_NOTIMEOUTIFNOTHUNG, a receiver that is not hung at the first expiry
            // removes the deadline for good, and the wait continues without a time limit.
            if ((flags & SMTO_NOTIMEOUTIFNOTHUNG) && !target->IsHung()) {
                deadline.reset();
                continue;
            }
            // Only a message still Pending can be cancelled. If the receiver finished in the
            // meantime, the loop takes its answer instead of timing out.
            int expected = SentMessage::Pending;
            sent->state.compare_exchange_strong(expected, SentMessage::Canceled);
            if (expected == SentMessage::Done)
                continue;
            return SendOutcome::TimedOut;
        }
        self->Wait(deadline, false, ThreadQueue::TimerWake::None, nullptr);
    }
}

// On the owning thread the call runs directly. Otherwise it is sent with no timeout. Any outcome
// other than an answer fails with ERROR_INVALID_WINDOW_HANDLE.
bool RunOnOwner(HWND hwnd, const std::function<LRESULT()>& call, LRESULT* result)
{
    Target target;
    if (!FindTarget(hwnd, target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (target.threadId == GetCurrentThreadId()) {
        *result = call();
        return true;
    }
    // An error the call sets on the owning thread is the caller's, as it would be had the call run here; the
    // owning thread's own last error is left as it was.
    DWORD callError = 0;
    // If the call sets ERROR_INVALID_PARAMETER on the owning thread, callError carries it back and
    // the caller sees it. If the call sets nothing, callError stays 0 and the caller's own last
    // error is kept.
    auto onOwner = [&call, &callError] {
        const DWORD saved = GetLastError();
        SetLastError(0);
        LRESULT answer = call();
        callError = GetLastError();
        SetLastError(saved);
        return answer;
    };
    if (SendToThread(target.queue, onOwner, SMTO_NORMAL, INFINITE, result) != SendOutcome::Answered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (callError != 0)
        SetLastError(callError);
    return true;
}

} // namespace os::user::internal

using namespace os::user::internal;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window posts a thread message to the calling thread.
    if (hwnd == nullptr)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    if (hwnd == HWND_BROADCAST) {
        // Broadcast ignores failures for single windows and always succeeds.
        for (HWND window : TopLevelWindows())
            PostToWindow(window, message, wParam, lParam);
        return TRUE;
    }
    return PostToWindow(hwnd, message, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<ThreadQueue> queue = threadId == GetCurrentThreadId() ? UserState::CurrentQueue()
                                                                       : UserState::Instance().QueueOfThread(threadId);
    if (!queue || !queue->Post(MSG{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}})) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    // A failure returns 0, the same as a procedure that answers 0.
    if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result)
{
    if (result)
        *result = 0;
    // Broadcast sends to every top-level window, discards the answers and leaves *result at 0.
    if (hwnd == HWND_BROADCAST) {
        for (HWND window : TopLevelWindows())
            SendMessageTimeoutW(window, message, wParam, lParam, flags, timeoutMs, nullptr);
        return TRUE;
    }
    Target target;
    if (!FindTarget(hwnd, target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // On the own thread the procedure is called directly; flags and timeout play no part.
    if (target.threadId == GetCurrentThreadId()) {
        LRESULT value = CallProc(hwnd, message, wParam, lParam);
        if (result)
            *result = static_cast<DWORD_PTR>(value);
        return TRUE;
    }
    LRESULT value = 0;
    auto task = [hwnd, message, wParam, lParam] { return CallProc(hwnd, message, wParam, lParam); };
    // Timeouts and hung receivers give ERROR_TIMEOUT. A receiver that ended, or a caller without a
    // queue, gives ERROR_INVALID_WINDOW_HANDLE.
    switch (SendToThread(target.queue, task, flags, timeoutMs, &value)) {
    case SendOutcome::Answered:
        if (result)
            *result = static_cast<DWORD_PTR>(value);
        return TRUE;
    case SendOutcome::TimedOut:
    case SendOutcome::Hung:
        SetLastError(ERROR_TIMEOUT);
        return 0;
    case SendOutcome::ReceiverEnded:
    case SendOutcome::NoQueue:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return 0;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        for (HWND window : TopLevelWindows())
            Notify(window, message, wParam, lParam);
        return TRUE;
    }
    if (!Notify(hwnd, message, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    MessageFilter filter;
    // Returns -1. A null msg or a missing queue gives ERROR_INVALID_PARAMETER; a filter window
    // that is gone gives ERROR_INVALID_WINDOW_HANDLE.
    if (!msg || !self || !BuildFilter(hwnd, filterMin, filterMax, filter)) {
        SetLastError(msg && self ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    self->NoteLooked();
    // Descriptors ready now take their place in the queue before anything is taken, so a steady stream of
    // posted messages cannot starve them.
    self->PollWatches();
    for (;;) {
        // Sent messages are answered on every round. Threads blocked sending to this one are
        // therefore served even when nothing matches the filter.
        self->RunSentMessages();
        self->TakeChanges(QS_ALLINPUT);
        if (self->TakeMessage(msg, filter, true)) {
            self->NoteLooked();
            // WM_QUIT is handed out like other messages but makes the result FALSE.
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        self->Wait(std::nullopt, true, ThreadQueue::TimerWake::Due, &filter);
    }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    MessageFilter filter;
    if (!msg || !self || !BuildFilter(hwnd, filterMin, filterMax, filter)) {
        SetLastError(msg && self ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    self->NoteLooked();
    self->PollWatches();
    self->RunSentMessages();
    self->TakeChanges(QS_ALLINPUT);
    // One pass without waiting. PM_REMOVE decides whether the message leaves the queue.
    return self->TakeMessage(msg, filter, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only what is new since the thread last looked ends the wait: messages left in the queue by a filtered
    // retrieval do not. Sent messages are answered meanwhile without ending it.
    constexpr DWORD kWanted = (QS_ALLINPUT & ~QS_SENDMESSAGE) | ThreadQueue::kWindowGone;
    for (;;) {
        self->RunSentMessages();
        if (self->TakeChanges(kWanted) != 0)
            return TRUE;
        self->Wait(std::nullopt, true, ThreadQueue::TimerWake::New, nullptr);
    }
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles) || (flags & MWMO_WAITALL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const std::span<const HANDLE> waited(handles, count);
    // The value returned for input, one past the last handle. With two handles, input gives
    // WAIT_OBJECT_0 + 2.
    const DWORD inputReady = WAIT_OBJECT_0 + count;
    const bool wantsSent = (wakeMask & QS_SENDMESSAGE) != 0;
    // Input bits stand for posted messages here as well: simulated input reaches the thread as queued input.
    // QS_ALLPOSTMESSAGE lies outside QS_ALLINPUT; a wait that names only it still wakes for posted messages.
    DWORD mask = wakeMask & (QS_ALLINPUT | QS_ALLPOSTMESSAGE);
    // For example, a wake mask of only QS_KEY also wakes for posted messages.
    if (mask & (QS_INPUT | QS_HOTKEY))
        mask |= QS_POSTMESSAGE;
    const bool inputAvailable = (flags & MWMO_INPUTAVAILABLE) != 0;
    // No QS_TIMER means timers do not wake the wait. With MWMO_INPUTAVAILABLE, due timers wake it;
    // otherwise only new ones do.
    const ThreadQueue::TimerWake timers = !(mask & QS_TIMER) ? ThreadQueue::TimerWake::None
                                          : inputAvailable   ? ThreadQueue::TimerWake::Due
                                                             : ThreadQueue::TimerWake::New;
    // What ends the wait: input of the kinds asked for that is new since the thread last looked, or with
    // MWMO_INPUTAVAILABLE any such input in the queue.
    auto inputWaiting = [&] {
        DWORD changes = self->TakeChanges(mask & ~QS_SENDMESSAGE);
        return changes != 0 || (inputAvailable && (self->WakeBits() & mask & ~QS_SENDMESSAGE) != 0);
    };

    std::optional<Clock::time_point> deadline;
    if (milliseconds != INFINITE)
        deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Sent messages are always answered. They end the wait only when QS_SENDMESSAGE was asked
        // for.
        if (self->RunSentMessages() && wantsSent)
            return inputReady;
        if (inputWaiting())
            return inputReady;
        ThreadQueue::WaitResult result = self->Wait(deadline, true, timers, nullptr, waited);
        if (result.handle)
            return static_cast<DWORD>(*result.handle) + (result.abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0);
        if (result.failed)
            return WAIT_FAILED;
        if (deadline && Clock::now() >= *deadline) {
            // Whatever arrived at the last moment still counts.
            self->RunSentMessages();
            return inputWaiting() ? inputReady : WAIT_TIMEOUT;
        }
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    // A waitAll of TRUE becomes MWMO_WAITALL and is refused with ERROR_INVALID_PARAMETER.
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

void PostQuitMessage(int exitCode)
{
    // A thread without a queue posts nothing.
    if (std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue())
        self->PostQuit(exitCode);
}

DWORD GetQueueStatus(UINT flags)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self)
        return 0;
    DWORD wake = self->WakeBits() & flags;
    DWORD changes = self->TakeChanges(flags & (QS_ALLINPUT | QS_ALLPOSTMESSAGE));
    // The high word holds the kinds present now; the low word holds the kinds that arrived since
    // the thread last looked, taken by this call.
    return (wake << 16) | (changes & 0xFFFF);
}

BOOL InSendMessage()
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
    // TRUE only while the calling thread's sendDepth is above zero. A thread without a queue gets
    // FALSE.
    return self && self->sendDepth > 0 ? TRUE : FALSE;
}

BOOL IsHungAppWindow(HWND hwnd)
{
    std::shared_ptr<ThreadQueue> queue = QueueOfWindow(hwnd);
    // An unknown window counts as not hung.
    return queue && queue->IsHung() ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    switch (msg->message) {
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Key-ups are accepted but post nothing.
        return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        break;
    default:
        return FALSE;
    }
    // Characters of the keys that produce one regardless of the keyboard layout; letters come out in lower
    // case as no shift state is kept.
    UINT key = static_cast<UINT>(msg->wParam);
    wchar_t ch = 0;
    // For example, 'A' (0x41) gives 'a', and VK_RETURN gives '\r'. Other keys post no character,
    // yet TRUE is still returned.
    if (key >= 'A' && key <= 'Z')
        ch = static_cast<wchar_t>(key - 'A' + 'a');
    else if ((key >= '0' && key <= '9') || key == VK_SPACE)
        ch = static_cast<wchar_t>(key);
    else if (key == VK_RETURN)
        ch = L'\r';
    else if (key == VK_ESCAPE || key == VK_BACK || key == VK_TAB)
        ch = static_cast<wchar_t>(key);
    if (ch != 0) {
        UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        // Posted to the same window with the key message's lParam. WM_SYSKEYDOWN gives WM_SYSCHAR.
        PostMessageW(msg->hwnd, charMessage, static_cast<WPARAM>(ch), msg->lParam);
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a procedure this thread registered with SetTimer is called: a WM_TIMER posted by anyone else
        // must not make the thread jump to an address of the poster's choosing.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
        if (!self || !self->HasTimer(msg->hwnd, msg->wParam, proc))
            return 0;
        // The procedure gets the tick count as its last argument.
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // Thread messages have no window procedure and are not dispatched.
    if (msg->hwnd == nullptr)
        return 0;
    Target target;
    if (!FindTarget(msg->hwnd, target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A message for another thread's window is refused with ERROR_WINDOW_OF_OTHER_THREAD rather
    // than run here.
    if (target.threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (hwnd) {
        Target target;
        if (!FindTarget(hwnd, target)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Timers are set only on the calling thread's own windows; any other window fails with
        // ERROR_ACCESS_DENIED.
        if (target.threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    UINT_PTR result = self->SetTimer(hwnd, id, elapseMs, proc);
    // For a window timer, a 0 from the queue is returned as 1.
    return hwnd && result == 0 ? 1 : result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
    // A thread without a queue, or a timer not found, fails with ERROR_INVALID_PARAMETER.
    if (!self || !self->KillTimer(hwnd, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
