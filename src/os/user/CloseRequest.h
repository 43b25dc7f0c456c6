// CloseRequest: whether the calling thread has been asked to close, for code that holds its thread for a
// while (a page's script, a synchronous request) and must let a close request end it early.
#pragma once

#include <cstddef>
#include <span>

#include "os/Win32Types.h"
#include "os/user/UserTypes.h"

namespace os::user {

// True while the calling thread's queue holds a request that closes `window`: the quit request, a WM_CLOSE to
// `window` or to a window above it (its parents and owners, up to its top-level window), or a WM_CLOSE
// posted to the thread itself. A close of another window of the thread (a popup it opened) does not count.
// Runs no message and takes none off the queue.
bool CloseRequested(HWND window);

enum class HeldWait { Signalled, CloseRequested, TimedOut, Failed };
// Waits until one of `handles` is signalled (its index goes to `signalled`), a close request for `window`
// (as above) is in the calling thread's queue, or `milliseconds` pass. Runs no message (sent messages wait
// too), so the code holding the thread is not re-entered.
HeldWait WaitUnlessClosing(std::span<const HANDLE> handles, DWORD milliseconds, HWND window,
                           std::size_t* signalled = nullptr);

} // namespace os::user
