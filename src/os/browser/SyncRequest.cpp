/*
 * Runs one HTTP request on a detached worker thread while the calling thread waits on events for
 * the request's end, a redirect question, its deadline or a close of `window`. Worker and waiter
 * both hold the Shared record through a shared pointer, so the waiter may return and leave the
 * worker running. Redirect questions pass through Ask and Answer, so `check` runs on the waiting
 * thread. When the wait ends any other way, Abandon sets `cancel` and makes every pending or later
 * question answer no.
 */
#include "os/browser/SyncRequest.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "os/browser/HttpClient.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"
#include "os/user/CloseRequest.h"

namespace os::browser {

namespace {

// What the worker and the waiting thread share; the worker keeps it alive until it is done. A redirect is
// a question the worker puts (`asked`) and waits for the answer to (`answered`); once the waiting thread
// has given up, every question is answered no at once.
struct Shared {
    std::atomic<bool> cancel{false};
    ScriptHost::HttpReply reply;
    // Manual-reset, so it stays set once the reply is stored. `asked` and `answered` reset after
    // each wait, one signal per question.
    os::kernel::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    os::kernel::UniqueHandle asked{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    os::kernel::UniqueHandle answered{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::mutex mutex;
    std::string question;
    bool answer = false;
    bool abandoned = false;

    // Runs on the worker. After Abandon it returns false without waiting; otherwise it blocks
    // until Answer or Abandon sets `answered`.
    bool Ask(const std::string& url)
    {
        {
            std::lock_guard lock(mutex);
            if (abandoned)
                return false;
            question = url;
        }
        SetEvent(asked.Get());
        WaitForSingleObject(answered.Get(), INFINITE);
        std::lock_guard lock(mutex);
        return answer && !abandoned;
    }
    void Answer(bool allowed)
    {
        {
            std::lock_guard lock(mutex);
            answer = allowed;
        }
        SetEvent(answered.Get());
    }
    void Abandon()
    {
        cancel = true;
        {
            std::lock_guard lock(mutex);
            abandoned = true;
            answer = false;
        }
        // This wakes a worker blocked in Ask, which then sees `abandoned` and returns false.
        SetEvent(answered.Get());
    }
};

ScriptHost::HttpReply Failure(const char* error, int transport)
{
    ScriptHost::HttpReply reply;
    reply.error = error;
    reply.transport = transport;
    return reply;
}

} // namespace

ScriptHost::HttpReply SyncRequest::Run(const ScriptHost::HttpRequest& request, HWND window,
                                       const std::function<bool(const std::string& url)>& check)
{
    auto shared = std::make_shared<Shared>();
    if (!shared->done || !shared->asked || !shared->answered)
        return Failure("request failed: no event for its wait", HttpClient::kDownloadFailure);
    HttpClient::RedirectCheck ask;
    if (check)
        ask = [shared](const std::string& url) { return shared->Ask(url); };
    HttpClient::Prepare();
    // The worker captures its own copy of `request` and of `shared`, so it may outlive this call.
    std::thread([shared, request, ask] {
        shared->reply = HttpClient::Perform(request, &shared->cancel, ask);
        SetEvent(shared->done.Get());
    }).detach();
    // The worker ends the request at its own time-out; the margin covers the worker's start and finish.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs + 1000);
    const HANDLE handles[] = {shared->done.Get(), shared->asked.Get()};
    for (;;) {
        // The deadline is never moved, so time spent in `check` counts against it: timeoutMs 5000
        // gives up 6000 ms after the start, without entering the wait once time is left at zero.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::size_t which = 0;
        os::user::HeldWait outcome =
            left.count() <= 0 ? os::user::HeldWait::TimedOut
                              : os::user::WaitUnlessClosing(handles, static_cast<DWORD>(left.count()), window, &which);
        // `done` comes first in `handles`, so index 0 is the finished reply, read only after its
        // event was set.
        if (outcome == os::user::HeldWait::Signalled && which == 0)
            return shared->reply;
        if (outcome == os::user::HeldWait::Signalled) {
            std::string url;
            {
                std::lock_guard lock(shared->mutex);
                url = shared->question;
            }
            shared->Answer(check(url));
            continue;
        }
        shared->Abandon();
        if (outcome == os::user::HeldWait::CloseRequested)
            return Failure("request cancelled: the window is closing", HttpClient::kCancelled);
        return Failure("request timed out", HttpClient::kTimeout);
    }
}

} // namespace os::browser
