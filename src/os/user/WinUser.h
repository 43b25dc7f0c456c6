// WinUser: the window system's calls in their Win32 shapes: window classes and windows, per-thread message
// queues, posting and sending across threads, timers, window state (position, visibility, enabled state,
// owner and parent, styles, text, minimised and topmost state, layered attributes), activation, focus and the
// foreground, and the display's metrics.
//
// The model: every thread that makes a window or asks for a message gets a message queue. A window belongs
// to the thread that created it; its window procedure only ever runs on that thread. Other threads reach it
// by posting (queued, returns at once) or sending (the call waits; the message is delivered when the owning
// thread waits in any loop of this layer: GetMessageW, PeekMessageW, WaitMessage, a modal loop, or a send of
// its own). A thread that waits for a send's reply keeps answering messages sent to it, so two threads may
// send to each other without deadlocking. Calls that change another thread's window (SetWindowPos,
// ShowWindow, EnableWindow, SetWindowTextW ...) are carried out on the owning thread the same way.
//
// Windows here have no non-client frame: the client area is the whole window (an empty one while minimised).
// The screen is the virtual display of os/user/Display.h.
#pragma once

#include "os/user/UserConstants.h"
#include "os/user/UserTypes.h"

// Window classes. Class names compare case-insensitively; a name may also be given as MAKEINTATOM(atom).
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int bufferLength);

// Windows. CreateWindowExW sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, then shows the window when the
// style has WS_VISIBLE. A top-level window created with a parent is owned by that parent's top-level window.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys the owned windows first, hides the window, then sends WM_DESTROY (the window, then its children)
// and WM_NCDESTROY (children first). Only the owning thread may destroy a window (ERROR_ACCESS_DENIED).
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
// The parent of a child window, the owner of a WS_POPUP window, else NULL.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetAncestor(HWND hwnd, UINT kind);
HWND GetDesktopWindow();
HWND GetTopWindow(HWND parent);
HWND GetLastActivePopup(HWND hwnd);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int bufferLength);
int GetWindowTextLengthW(HWND hwnd);

// Messages.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result);
// Delivers like SendMessageW but does not wait when the window belongs to another thread.
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// 1 for a message, 0 for WM_QUIT, -1 for an invalid window filter.
// PeekMessageW with PM_NOREMOVE only looks: it runs no descriptor callback. With PM_REMOVE (and GetMessageW)
// the callbacks of registered descriptors that became ready run when the retrieval reaches them in the queue.
// Both count as looking at the queue: every queue status change bit is cleared.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int exitCode);
// Returns when something arrived since the thread last looked at its queue (posted message, quit request,
// descriptor readiness, a timer falling due) or a window of the thread was destroyed; messages already in the
// queue that a filtered retrieval left there do not end it. Messages sent from other threads are answered
// meanwhile.
BOOL WaitMessage();
// Waits for kernel handles and the thread's queue together: WAIT_OBJECT_0 + i (or WAIT_ABANDONED_0 + i) for
// handle i, which the wait acquires; WAIT_OBJECT_0 + count when the queue has new input of the kinds
// `wakeMask` asks for (with MWMO_INPUTAVAILABLE: any such input, new or not); WAIT_TIMEOUT; WAIT_FAILED with
// the last error. Messages sent from other threads are answered during the wait; with QS_SENDMESSAGE in the
// mask that also ends it. Input bits (QS_KEY, QS_MOUSE ...) also count posted messages. The change bits the
// wait asked for are cleared when it returns for them. MWMO_WAITALL is refused (ERROR_INVALID_PARAMETER).
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
// High word: the kinds of message among `flags` the queue holds; low word: those that are new since the
// thread last looked (their change bits are cleared).
DWORD GetQueueStatus(UINT flags);
BOOL InSendMessage();
// A thread is hung when it has not looked at its queue for 5 seconds and is not waiting in a loop now.
BOOL IsHungAppWindow(HWND hwnd);

// Timers: WM_TIMER arrives when the thread looks for messages and no posted message is waiting.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Position and state. Rectangles of top-level windows are screen coordinates; a child's position is
// relative to its parent's client area.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// Sends WM_WINDOWPOSCHANGING (whose handler may change the WINDOWPOS, flags included), applies it, changes
// activation unless SWP_NOACTIVATE, then sends WM_WINDOWPOSCHANGED; DefWindowProcW turns that into WM_MOVE
// and WM_SIZE. Z-order moves whole owner groups: the root owner and every window it owns move together, the
// window (with what it owns) at the top of its group, and an owned window always stays above its owner;
// SWP_NOOWNERZORDER moves the window alone. Topmost windows stay above the others.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Returns whether the window was visible before. WM_SHOWWINDOW is sent when visibility changes.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
// Returns whether the window was disabled before. WM_ENABLE is sent when the state changes.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);

// Input. The cursor position is the system's; capture and focus belong to each thread's input state. The
// mouse goes to the capture window of the foreground thread, else to the window under the cursor.
// WindowFromPoint: the deepest visible window at a screen point in z-order, passing over hidden windows,
// WS_EX_TRANSPARENT windows and transparent pixels of layered windows (os/user/InputSimulation.h); never a
// disabled window (a disabled child gives its nearest enabled ancestor, a disabled top-level window null).
// Input itself is given through os/user/InputSimulation.h.
BOOL GetCursorPos(POINT* point);
// Whether a key is down (the high bit, 0x8000) as of the key messages the calling thread has taken from its
// input so far, so a key message is seen with the keys held when it was made.
SHORT GetKeyState(int key);
BOOL SetCursorPos(int x, int y);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND WindowFromPoint(POINT point);
// Shows the caption in the other state (WM_NCACTIVATE) with `invert`, in its own state without; returns
// whether the window is active.
BOOL FlashWindow(HWND hwnd, BOOL invert);
// File drops (WM_DROPFILES): the window style WS_EX_ACCEPTFILES says which windows take them; the HDROP
// lists the files and the drop point in the window's client coordinates, and DragFinish frees it.
void DragAcceptFiles(HWND hwnd, BOOL accept);
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT bufferLength);
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// Painting. A window's update area (kept as its bounding rectangle, client coordinates) grows with
// InvalidateRect and shrinks with ValidateRect and BeginPaint. While it is not empty and the window is
// visible, the retrieval calls generate WM_PAINT for it after posted messages and input and before timers;
// WM_PAINT is never removed from the queue: it comes until the window is validated (DefWindowProcW does so
// with BeginPaint and EndPaint). UpdateWindow sends WM_PAINT at once when there is something to paint.
// BeginPaint fills rcPaint, sends WM_ERASEBKGND when an invalidation asked for erasing, and returns a device
// context standing for the window's surface.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// Activation and focus are kept per thread; the foreground window is the active window of the thread that
// has the foreground. This stand-in has no foreground lock: SetForegroundWindow always succeeds. A window
// that becomes active first comes to the top with its owner group (a SetWindowPos, with its position
// messages, when that changes the order). The window that loses activation hears WM_NCACTIVATE and
// WM_ACTIVATE first; when the foreground moves between threads, every top-level window of the losing thread
// then gets WM_ACTIVATEAPP(FALSE, gaining thread) and those of the gaining thread WM_ACTIVATEAPP(TRUE, losing
// thread) before the new window's WM_NCACTIVATE and WM_ACTIVATE; the focus moves last. WM_ACTIVATE names the
// other window only when it belongs to the same thread. SetForegroundWindow on another thread's window changes
// the foreground at once; both threads hear of it when they next wait in their loops. A window that is hidden
// or destroyed hands its activation on after its WM_WINDOWPOSCHANGED.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Accepted between two threads that have queues (ERROR_INVALID_PARAMETER otherwise, or for the same thread).
// Attaching changes nothing else here: input states are per thread, and without a foreground lock there is
// nothing that attaching would permit.
BOOL AttachThreadInput(DWORD attachThreadId, DWORD toThreadId, BOOL attach);

// The system menu: a window's own copy, made on first request with Restore, Move, Size, Minimize,
// Maximize, a separator and Close. With `revert` the copy is dropped (the next request makes a fresh one)
// and NULL is returned.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command identifier of the item at `position`; (UINT)-1 when there is none.
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int bufferLength, UINT flags);

// Display metrics and settings of the virtual screen.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
int GetSystemMetrics(int index);
