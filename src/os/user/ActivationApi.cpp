// Activation, focus and the foreground window.

#include <vector>

#include "os/kernel/LastError.h"
#include "os/kernel/Thread.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::SentMessage;
using os::user::ThreadQueue;
using os::user::UserState;
using os::user::WindowRecord;
using namespace os::user::internal;

namespace {

// Walks from hwnd up through parent links only (owners are not followed), so it is true when hwnd
// is ancestor itself or lies inside it. A handle that no longer resolves ends the walk with false.
// Every caller here holds state.mutex.
bool InsideLocked(UserState& state, HWND ancestor, HWND hwnd)
{
    for (WindowRecord* window = state.FindLocked(hwnd); window; window = state.FindLocked(window->parent)) {
        if (window->hwnd == ancestor)
            return true;
    }
    return false;
}

// An unknown or null handle counts as not minimised.
bool IsIconicLocked(UserState& state, HWND hwnd)
{
    WindowRecord* window = state.FindLocked(hwnd);
    return window && window->IsIconicFlag();
}

// Tells every top-level window of the calling thread that the thread gained or lost the foreground;
// `otherThread` is the thread on the other side of the change (0 for none).
void TellApplication(bool active, DWORD otherThread)
{
    UserState& state = UserState::Instance();
    // The windows are collected under the mutex and their procedures run after it is released, so
    // a procedure that calls back into these functions never runs while the lock is held. They are
    // told in topLevelOrder.
    std::vector<HWND> windows;
    {
        std::lock_guard lock(state.mutex);
        for (HWND hwnd : state.topLevelOrder) {
            WindowRecord* window = state.FindLocked(hwnd);
            if (window && window->threadId == GetCurrentThreadId())
                windows.push_back(hwnd);
        }
    }
    for (HWND hwnd : windows)
        CallProc(hwnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, static_cast<LPARAM>(otherThread));
}

// The calling thread loses the foreground to a window of thread `newThread`: its active window is told,
// without naming the other window (it belongs to another thread), then the thread's windows hear that the
// application lost the foreground, and the thread keeps no active or focus window.
void DeactivateThread(DWORD newThread)
{
    UserState& state = UserState::Instance();
    HWND old = nullptr;
    HWND focus = nullptr;
    bool iconic = false;
    bool wasForeground = false;
    {
        std::lock_guard lock(state.mutex);
        // A thread without a queue has nothing to deactivate.
        std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
        if (!self)
            return;
        // The thread may have taken the foreground back before this request ran.
        if (WindowRecord* foreground = state.FindLocked(state.foreground);
            foreground && foreground->threadId == self->ThreadId())
            return;
        // State is read and cleared under the mutex before any message goes out, so the procedures
        // that run afterwards already see the thread with no active or focus window.
        old = self->active;
        focus = self->focus;
        iconic = old && IsIconicLocked(state, old);
        // Reading and clearing foregroundApp together means WM_ACTIVATEAPP(FALSE) reaches only a
        // thread that believed it held the foreground.
        wasForeground = self->foregroundApp;
        self->foregroundApp = false;
        self->active = nullptr;
        self->focus = nullptr;
    }
    if (old) {
        CallProc(old, WM_NCACTIVATE, FALSE, 0);
        CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, iconic ? 1 : 0), 0);
    }
    if (wasForeground)
        TellApplication(false, newThread);
    if (focus)
        CallProc(focus, WM_KILLFOCUS, 0, 0);
}

// Wraps the task in a SentMessage and hands it to the queue's thread, returning at once. Nobody
// here waits for it or reads the task's LRESULT, so the calling thread is never blocked on the
// other thread.
void RunOnThreadWithoutWaiting(const std::shared_ptr<ThreadQueue>& queue, std::function<LRESULT()> task)
{
    auto sent = std::make_shared<SentMessage>();
    sent->task = std::move(task);
    queue->Deliver(std::move(sent));
}

} // namespace

namespace os::user::internal {

// Makes hwnd (a top-level window of the calling thread, or null to leave the thread with none) the
// thread's active window. The new state is computed and stored under the mutex, then the windows
// are told in order: old window deactivated, WM_ACTIVATEAPP(FALSE) if the thread lost the
// foreground, raise, WM_ACTIVATEAPP(TRUE) if it gained it, new window activated. Last, a focus
// outside the new active window is dropped; otherThread is the thread named in WM_ACTIVATEAPP.
void Activate(HWND hwnd, UINT activeState, bool takeForeground, DWORD otherThread)
{
    UserState& state = UserState::Instance();
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self)
        return;
    HWND old = nullptr;
    bool oldIconic = false;
    bool newIconic = false;
    bool raise = false;
    bool gained = false;
    bool lost = false;
    std::shared_ptr<ThreadQueue> losingThread;
    {
        std::lock_guard lock(state.mutex);
        if (hwnd) {
            WindowRecord* window = state.FindLocked(hwnd);
            // Windows of another thread, child windows and destroyed handles are ignored, and no
            // message is sent.
            if (!window || window->threadId != self->ThreadId() || window->parent)
                return;
            newIconic = window->IsIconicFlag();
        }
        old = self->active;
        WindowRecord* foreground = state.FindLocked(state.foreground);
        // Worked case: thread B owns the foreground window and thread A calls Activate(h,
        // WA_ACTIVE, false). foregroundElsewhere is true, newForeground stays B's window and
        // foregroundAfter is false, so A gets an active window without the foreground. With
        // takeForeground, newForeground becomes h and foregroundAfter is true.
        const bool foregroundElsewhere = foreground && foreground->threadId != self->ThreadId();
        HWND newForeground = state.foreground;
        if (!foregroundElsewhere || (takeForeground && hwnd))
            newForeground = hwnd;
        // This is true exactly when newForeground ends up as a non-null hwnd. Activate(nullptr)
        // while the foreground is in this thread therefore clears state.foreground and sets lost.
        const bool foregroundAfter = newForeground != nullptr && (newForeground == hwnd || !foregroundElsewhere);
        // Nothing changes, so no message is sent; activating the already active window again stays
        // quiet.
        if (old == hwnd && newForeground == state.foreground && foregroundAfter == self->foregroundApp)
            return;
        // The foreground is taken straight from another thread: that thread's queue is kept so it
        // can be told later, and its id replaces otherThread. When SetForegroundWindow has already
        // moved state.foreground here, this branch is skipped and the caller's otherThread stands.
        if (foregroundElsewhere && takeForeground && hwnd) {
            losingThread = foreground->queue;
            otherThread = foreground->threadId;
        }
        state.foreground = newForeground;
        gained = foregroundAfter && !self->foregroundApp;
        lost = !foregroundAfter && self->foregroundApp;
        self->foregroundApp = foregroundAfter;
        self->active = hwnd;
        // old is cleared when nothing is deactivated, so re-activating the same window sends it no
        // WM_ACTIVATE(WA_INACTIVE).
        if (old && old != hwnd)
            oldIconic = IsIconicLocked(state, old);
        else
            old = nullptr;
        if (hwnd) {
            // Every owner up the chain remembers its most recently active popup (GetLastActivePopup).
            WindowRecord* owner = state.FindLocked(state.FindLocked(hwnd)->owner);
            // The 256 cap bounds the walk even if the owner links loop.
            for (int depth = 0; owner && depth < 256; ++depth) {
                owner->lastActivePopup = hwnd;
                owner = state.FindLocked(owner->owner);
            }
            // Decided under the lock but done after it, through SetWindowPos with SWP_NOACTIVATE,
            // so the raise does not start another activation.
            raise = RaiseWouldMoveLocked(state, hwnd);
        }
    }
    // The losing thread's deactivation is queued before this thread's messages, and nothing waits
    // for it.
    if (losingThread) {
        const DWORD gainingThread = self->ThreadId();
        RunOnThreadWithoutWaiting(losingThread, [gainingThread] {
            DeactivateThread(gainingThread);
            return LRESULT{0};
        });
    }
    if (old) {
        CallProc(old, WM_NCACTIVATE, FALSE, 0);
        CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, oldIconic ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
    }
    if (lost)
        TellApplication(false, 0);
    if (hwnd) {
        // The window comes to the top with its owner group, as a position change of its own.
        if (raise)
            SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (gained)
            TellApplication(true, otherThread);
        CallProc(hwnd, WM_NCACTIVATE, TRUE, 0);
        // The high word of wParam is 1 for a minimised window, and DefWindowProcW then skips
        // SetFocus.
        CallProc(hwnd, WM_ACTIVATE, MAKEWPARAM(activeState, newIconic ? 1 : 0), reinterpret_cast<LPARAM>(old));
    }
    // A focus left behind in the window that lost activation goes away.
    HWND staleFocus = nullptr;
    {
        std::lock_guard lock(state.mutex);
        // This is checked again under a fresh lock because the procedures just called may have
        // moved activation or focus; DefWindowProcW's WM_ACTIVATE calls SetFocus. A focus is kept
        // only if it lies inside the active window by parent links.
        if (self->focus && (!self->active || !InsideLocked(state, self->active, self->focus))) {
            staleFocus = self->focus;
            self->focus = nullptr;
        }
    }
    if (staleFocus)
        CallProc(staleFocus, WM_KILLFOCUS, 0, 0);
}

// Passes activation away from hwnd when hwnd is the active window or OwnsLocked(state, hwnd,
// active) holds. hwnd's owner is preferred, otherwise the first window in topLevelOrder that
// canTake accepts. With no candidate, next stays null and Activate(nullptr) leaves the thread with
// no active window and drops the foreground if the thread held it.
void ActivateOther(HWND hwnd)
{
    UserState& state = UserState::Instance();
    HWND next = nullptr;
    {
        std::lock_guard lock(state.mutex);
        std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
        WindowRecord* window = state.FindLocked(hwnd);
        if (!self || !window || window->threadId != self->ThreadId() || !self->active)
            return;
        if (self->active != hwnd && !OwnsLocked(state, hwnd, self->active))
            return;
        // A candidate must be a different, visible, enabled, non-minimised, non-message-only
        // top-level window of this thread, and the OwnsLocked test with hwnd must fail for it.
        auto canTake = [&](WindowRecord* candidate) {
            return candidate && candidate->hwnd != hwnd && candidate->threadId == self->ThreadId() &&
                   !candidate->parent && !candidate->messageOnly && candidate->IsVisibleFlag() &&
                   !candidate->IsIconicFlag() && !(candidate->style & WS_DISABLED) &&
                   !OwnsLocked(state, hwnd, candidate->hwnd);
        };
        if (WindowRecord* owner = state.FindLocked(window->owner); canTake(owner)) {
            next = owner->hwnd;
        } else {
            for (HWND other : state.topLevelOrder) {
                if (canTake(state.FindLocked(other))) {
                    next = other;
                    break;
                }
            }
        }
    }
    Activate(next, WA_ACTIVE, false);
}

} // namespace os::user::internal

// Returns the active window read before the change; a null hwnd is allowed and deactivates. An
// unknown handle sets ERROR_INVALID_WINDOW_HANDLE. A window of another thread, a child or a
// message-only window sets ERROR_ACCESS_DENIED.
HWND SetActiveWindow(HWND hwnd)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self)
        return nullptr;
    UserState& state = UserState::Instance();
    HWND previous = nullptr;
    {
        std::lock_guard lock(state.mutex);
        previous = self->active;
        if (hwnd) {
            WindowRecord* window = state.FindLocked(hwnd);
            if (!window) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (window->threadId != self->ThreadId() || window->parent || window->messageOnly) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
        }
    }
    // Activate takes the lock again and repeats its own checks, so a window destroyed in between
    // is not activated.
    Activate(hwnd, WA_ACTIVE, false);
    return previous;
}

HWND GetActiveWindow()
{
    // A thread with no queue has neither an active nor a focus window.
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
    if (!self)
        return nullptr;
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return self->active;
}

// Any window stands for its top-level window. For a window of the calling thread, Activate with
// takeForeground does all the work. For another thread's window, state.foreground is set here at
// once, so GetForegroundWindow reports it before either thread has run anything. The queued
// Activate then finds the foreground already its own and does not queue a second deactivation. The
// call returns TRUE without waiting.
BOOL SetForegroundWindow(HWND hwnd)
{
    UserState& state = UserState::Instance();
    HWND root = nullptr;
    std::shared_ptr<ThreadQueue> owner;
    std::shared_ptr<ThreadQueue> losing;
    DWORD losingThread = 0;
    {
        std::lock_guard lock(state.mutex);
        root = TopLevelLocked(state, hwnd);
        WindowRecord* window = state.FindLocked(root);
        if (!window || window->messageOnly) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        owner = window->queue;
        if (window->threadId != GetCurrentThreadId()) {
            WindowRecord* foreground = state.FindLocked(state.foreground);
            // Only a foreground held by a thread other than the target's has to be told it lost
            // it.
            if (foreground && foreground->threadId != window->threadId) {
                losing = foreground->queue;
                losingThread = foreground->threadId;
            }
            state.foreground = root;
        }
    }
    if (owner->ThreadId() == GetCurrentThreadId()) {
        Activate(root, WA_ACTIVE, true);
        return TRUE;
    }
    // The window's own thread activates it when it next waits; the thread that had the foreground is told
    // it lost it the same way (or at once when that is the calling thread).
    const DWORD gainingThread = owner->ThreadId();
    if (losing && losing->ThreadId() == GetCurrentThreadId())
        DeactivateThread(gainingThread);
    else if (losing)
        RunOnThreadWithoutWaiting(losing, [gainingThread] {
            DeactivateThread(gainingThread);
            return LRESULT{0};
        });
    // losingThread, which is 0 when no other thread lost, becomes the otherThread in the
    // WM_ACTIVATEAPP that the target's windows receive.
    RunOnThreadWithoutWaiting(owner, [root, losingThread] {
        Activate(root, WA_ACTIVE, true, losingThread);
        return LRESULT{0};
    });
    return TRUE;
}

HWND GetForegroundWindow()
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return state.foreground;
}

// Returns the focus as it was on entry. Worked case, with procedures that leave WM_ACTIVATE to
// DefWindowProcW: the focus is on E in active window A, and SetFocus(C) is called for a child C of
// inactive window B. Activating B moves the focus from E to B on the way, then B gets WM_KILLFOCUS
// and C gets WM_SETFOCUS naming B, and E is returned.
HWND SetFocus(HWND hwnd)
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueue();
    if (!self)
        return nullptr;
    UserState& state = UserState::Instance();
    HWND root = nullptr;
    bool needActivation = false;
    HWND original = nullptr;
    {
        std::lock_guard lock(state.mutex);
        original = self->focus;
        if (hwnd) {
            WindowRecord* window = state.FindLocked(hwnd);
            if (!window) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            // Focus may only move between windows of the calling thread.
            if (window->threadId != self->ThreadId()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            root = TopLevelLocked(state, hwnd);
            needActivation = self->active != root;
        }
    }
    // Focus lives in the active window, so a window elsewhere gets its top-level window activated first.
    if (needActivation)
        Activate(root, WA_ACTIVE, false);
    // The answer is the focus the caller saw, even when activating took the focus somewhere on the way.
    HWND previous = nullptr;
    {
        std::lock_guard lock(state.mutex);
        previous = self->focus;
        // The focus is already there, possibly through activation: no message is sent and the
        // entry-time focus is returned.
        if (previous == hwnd)
            return original;
        // The window was destroyed during activation, so nothing changes and null is returned.
        if (hwnd && !state.FindLocked(hwnd))
            return nullptr;
        self->focus = hwnd;
    }
    if (previous)
        CallProc(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // Sent only if the WM_KILLFOCUS handler did not move the focus elsewhere.
    if (hwnd && GetFocus() == hwnd)
        CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return original;
}

HWND GetFocus()
{
    std::shared_ptr<ThreadQueue> self = UserState::CurrentQueueIfAny();
    if (!self)
        return nullptr;
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    return self->focus;
}
