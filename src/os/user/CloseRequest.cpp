#include "os/user/CloseRequest.h"

#include "os/user/ThreadQueue.h"
#include "os/user/UserState.h"
#include "os/user/WinUser.h"

namespace os::user {

namespace {

// The window, every window above it (parent or owner) and null, which stands for the thread itself.
std::vector<HWND> Closers(HWND window)
{
    std::vector<HWND> windows{nullptr};
    for (HWND w = window; w && windows.size() < 64; ) {
        windows.push_back(w);
        HWND up = GetParent(w);
        w = up ? up : GetWindow(w, GW_OWNER);
    }
    return windows;
}

} // namespace

bool CloseRequested(HWND window)
{
    std::shared_ptr<ThreadQueue> queue = UserState::CurrentQueueIfAny();
    return queue && queue->HasCloseRequest(Closers(window));
}

HeldWait WaitUnlessClosing(std::span<const HANDLE> handles, DWORD milliseconds, HWND window, std::size_t* signalled)
{
    std::shared_ptr<ThreadQueue> queue = UserState::CurrentQueue();
    if (!queue)
        return HeldWait::Failed;
    const std::vector<HWND> closers = Closers(window);
    std::optional<Clock::time_point> deadline;
    if (milliseconds != INFINITE)
        deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (queue->HasCloseRequest(closers))
            return HeldWait::CloseRequested;
        // The queue's wake signal ends the wait for anything new in the queue; only a close request counts.
        ThreadQueue::WaitResult result = queue->Wait(deadline, false, ThreadQueue::TimerWake::None, nullptr, handles);
        if (result.handle) {
            if (signalled)
                *signalled = *result.handle;
            return HeldWait::Signalled;
        }
        if (result.failed)
            return HeldWait::Failed;
        if (deadline && Clock::now() >= *deadline)
            return queue->HasCloseRequest(closers) ? HeldWait::CloseRequested : HeldWait::TimedOut;
    }
}

} // namespace os::user
