// SyncRequest: a synchronous request of page script: run on a worker while the page's thread waits for it,
// its time-out, or a close request for the page's window, whichever comes first.
#pragma once

#include <functional>
#include <string>

#include "os/Win32Types.h"
#include "os/browser/ScriptHost.h"
#include "os/user/UserTypes.h"

namespace os::browser {

class SyncRequest {
public:
    // Runs `request` (its timeoutMs set) and returns its reply; without one (status 0) when the time ran
    // out or `window` was asked to close (the worker is told to give up and its answer is dropped). Each
    // redirect is offered to `check` on the calling thread, while it waits.
    static ScriptHost::HttpReply Run(const ScriptHost::HttpRequest& request, HWND window,
                                     const std::function<bool(const std::string& url)>& check);
};

} // namespace os::browser
