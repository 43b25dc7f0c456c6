#include "os/browser/SyncRequest.h"

#include <atomic>
#include <memory>
#include <thread>

#include "os/browser/HttpClient.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"
#include "os/user/CloseRequest.h"

namespace os::browser {

namespace {

// What the worker and the waiting thread share; the worker keeps it alive until it is done.
struct Shared {
    std::atomic<bool> cancel{false};
    ScriptHost::HttpReply reply;
    os::kernel::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

ScriptHost::HttpReply Failure(const char* error, int transport)
{
    ScriptHost::HttpReply reply;
    reply.error = error;
    reply.transport = transport;
    return reply;
}

} // namespace

ScriptHost::HttpReply SyncRequest::Run(const ScriptHost::HttpRequest& request, HWND window)
{
    auto shared = std::make_shared<Shared>();
    if (!shared->done)
        return HttpClient::Perform(request, nullptr);
    std::thread([shared, request] {
        shared->reply = HttpClient::Perform(request, &shared->cancel);
        SetEvent(shared->done.Get());
    }).detach();
    // The worker ends the request at its own time-out; the margin covers the worker's start and finish.
    DWORD wait = request.timeoutMs + 1000;
    switch (os::user::WaitUnlessClosing(shared->done.Get(), wait, window)) {
    case os::user::HeldWait::Signalled:
        return shared->reply;
    case os::user::HeldWait::CloseRequested:
        shared->cancel = true;
        return Failure("request cancelled: the window is closing", HttpClient::kCancelled);
    default:
        shared->cancel = true;
        return Failure("request timed out", HttpClient::kTimeout);
    }
}

} // namespace os::browser
