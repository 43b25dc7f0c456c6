// SyncRequest: a synchronous request of page script: run on a worker while the page's thread waits for it,
// its time-out, or a close request for the thread, whichever comes first.
#pragma once

#include "os/Win32Types.h"
#include "os/user/UserTypes.h"
#include "os/browser/ScriptHost.h"

namespace os::browser {

class SyncRequest {
public:
    // Runs `request` (its timeoutMs set) and returns its reply; without one (status 0) when the time ran
    // out or `window` was asked to close (the worker is told to give up and its answer is dropped).
    static ScriptHost::HttpReply Run(const ScriptHost::HttpRequest& request, HWND window);
};

} // namespace os::browser
