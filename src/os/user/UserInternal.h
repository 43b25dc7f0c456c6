// UserInternal: helpers the window system's source files share (calling window procedures, carrying a call
// out on a window's own thread, activation and z-order bookkeeping); not for use outside os/user.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "os/user/ThreadQueue.h"
#include "os/user/UserState.h"
#include "os/user/UserTypes.h"

namespace os::user::internal {

// Runs the window's procedure on the calling thread, which must own the window; 0 for a dead window or a
// window of another thread.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers a message to a window on its own thread: directly when the caller owns it, else through the
// owning thread's queue without waiting (SendNotifyMessageW). False for a dead window.
bool Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

enum class SendOutcome { Answered, TimedOut, Hung, ReceiverEnded, NoQueue };

// Sends `task` to the thread of `target` and waits for it, running messages sent to the calling thread
// meanwhile unless `flags` has SMTO_BLOCK. `timeoutMs` of INFINITE waits for ever.
SendOutcome SendToThread(const std::shared_ptr<ThreadQueue>& target, std::function<LRESULT()> task, UINT flags,
                         DWORD timeoutMs, LRESULT* result);

// Runs `call` on the thread that owns `hwnd` and returns its result; false when the window is dead (last
// error ERROR_INVALID_WINDOW_HANDLE). Waits without a time-out, answering sent messages.
bool RunOnOwner(HWND hwnd, const std::function<LRESULT()>& call, LRESULT* result);

// The owning thread's queue of a live window, or null.
std::shared_ptr<ThreadQueue> QueueOfWindow(HWND hwnd);

// Activation on the calling thread, which owns `hwnd` (a top-level window, or null to deactivate):
// deactivates the thread's active window, activates `hwnd` with `state` (WA_ACTIVE or WA_CLICKACTIVE), and
// makes it the foreground window when the thread has the foreground or `takeForeground` is set.
// The window is raised with its owner group through SetWindowPos first (when that changes the order). When
// the thread gains the foreground its top-level windows get WM_ACTIVATEAPP(TRUE) with `otherThread` (the
// thread that lost it, when the caller knows it better than the current foreground does); when it loses it
// to nobody, WM_ACTIVATEAPP(FALSE).
void Activate(HWND hwnd, UINT state, bool takeForeground, DWORD otherThread = 0);
// When `hwnd` (or a window it owns) is the thread's active window, hands activation to another window of
// the thread: its owner when that can take it, else the topmost visible, enabled, not minimised top-level
// window that `hwnd` does not own; with none left the thread has no active window.
void ActivateOther(HWND hwnd);
// Whether raising the top-level window `hwnd` to the top of its band (with its owner group) would change
// the z-order.
bool RaiseWouldMoveLocked(UserState& state, HWND hwnd);
// The top-level window `hwnd` lies in (itself for a top-level window).
HWND TopLevelLocked(UserState& state, HWND hwnd);
// Whether `owner` owns `hwnd` directly or through a chain of owners.
bool OwnsLocked(UserState& state, HWND owner, HWND hwnd);

// The modal move (SC_MOVE) or size (SC_SIZE + a WMSZ_* edge) loop, on the window's thread, from the screen
// point `where` (the press that started it; 0: where the cursor is): WM_GETMINMAXINFO (sizing), capture, WM_ENTERSIZEMOVE, then for every mouse message WM_MOVING or
// WM_SIZING and SetWindowPos, until the button is released (or Enter); Escape, a lost capture or WM_QUIT
// put the window back; capture released, WM_EXITSIZEMOVE.
void RunSizeMoveLoop(HWND hwnd, WPARAM command, LPARAM where);

// The screen position of a window's client origin, and the client size (empty while minimised).
POINT ClientOriginLocked(UserState& state, const WindowRecord& window);
SIZE ClientSizeLocked(const WindowRecord& window);

} // namespace os::user::internal
