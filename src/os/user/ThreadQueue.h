// ThreadQueue: the message queue of one thread: posted messages, messages sent from other threads, the quit
// request, timers, descriptors registered on the thread, and the single blocking wait over all of them.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct pollfd;

#include "os/user/SentMessage.h"
#include "os/user/UserTypes.h"
#include "os/user/WakeSignal.h"

namespace os::user {

using Clock = std::chrono::steady_clock;

// Which messages a retrieval accepts: a window filter (none, thread messages only, or a set of windows) and a
// message range (0, 0 meaning every message).
struct MessageFilter {
    enum class Windows { Any, ThreadOnly, Listed };
    Windows windows = Windows::Any;
    std::vector<HWND> listed;
    UINT min = 0;
    UINT max = 0;

    bool Accepts(HWND hwnd, UINT message) const;
};

// One queue per thread, created on the thread's first window call and ended when the thread ends.
// Any thread may post, send and wake; only the owning thread takes messages, runs sent messages, waits,
// and manages its timers and descriptors. `m_mutex` guards the posted and sent lists, the quit request,
// the timers, the descriptors and the ended flag; nothing is called while it is held.
class ThreadQueue {
public:
    // A descriptor registered on the thread: `callback` runs on the owning thread, while it waits in a
    // message loop, whenever poll reports one of `events` (level-triggered).
    struct Watch {
        int fd = -1;
        short events = 0;
        std::function<void(short revents)> callback;
        bool active = true; // cleared under the queue's mutex when the registration ends
    };

    explicit ThreadQueue(DWORD threadId);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    bool Valid() const { return m_wake.Valid(); }

    // Any thread. Both return false once the thread has ended.
    bool Post(const MSG& msg);
    bool Deliver(std::shared_ptr<SentMessage> sent);
    void PostQuit(int exitCode);
    void Wake() { m_wake.Signal(); }
    bool Ended() const;
    bool IsHung() const;

    // Owning thread: runs every message sent to the thread so far; true when at least one ran.
    bool RunSentMessages();
    // Owning thread: the next message the filter accepts, in the order posted messages, quit, due timers.
    // With `remove` the message is taken off (a timer is re-armed, the quit request cleared).
    bool TakeMessage(MSG* msg, const MessageFilter& filter, bool remove);
    // Owning thread: whether a posted message, the quit request or a due timer is waiting.
    bool HasInput();
    // What a wait saw: a kernel handle that ended it (its index, and whether the wait found it abandoned),
    // a failure of the wait (last error set), and whether descriptor callbacks ran.
    struct WaitResult {
        std::optional<std::size_t> handle;
        bool abandoned = false;
        bool failed = false;
        bool ranCallbacks = false;
    };
    // Owning thread: the one wait of the thread's loops. Blocks until the queue is woken, a registered
    // descriptor is ready (with `watches`; its callback runs before the wait returns), one of `handles` is
    // signalled (acquiring it, as a wait-any does), or `deadline` passes. With `timerFilter` the wait also
    // ends when the next timer that filter accepts is due.
    WaitResult Wait(std::optional<Clock::time_point> deadline, bool watches, const MessageFilter* timerFilter,
                    std::span<const HANDLE> handles = {});
    // Owning thread: whether a posted message or the quit request is waiting, and whether a timer is due.
    bool HasPosted();
    bool HasDueTimer();
    // Owning thread: runs the callbacks of registered descriptors that are ready now.
    void RunReadyWatches();
    // Owning thread: notes that the thread looked at its queue (for IsHung).
    void NoteLooked();

    // Timers of the owning thread. SetTimer returns the identifier (generated when `hwnd` is null).
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillTimersOf(HWND hwnd);
    bool HasTimer(HWND hwnd, UINT_PTR id, TIMERPROC proc);

    // Removes every posted message addressed to `hwnd`.
    void PurgeWindow(HWND hwnd);

    void AddWatch(const std::shared_ptr<Watch>& watch);
    void RemoveWatch(const Watch* watch);

    // Called once on the owning thread when it ends: senders still waiting get 0, later posts fail.
    void End();

    // Activation state of the thread; guarded by the window system's lock, not by `m_mutex`.
    HWND active = nullptr;
    HWND focus = nullptr;
    int sendDepth = 0; // owning thread only: how many sent messages are being run now

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapseMs;
        TIMERPROC proc;
        Clock::time_point due;
    };

    std::optional<Clock::time_point> NextTimerDueLocked(const MessageFilter& filter) const;
    bool RunWatchCallbacks(const std::vector<std::shared_ptr<Watch>>& watched, const pollfd* fds);

    const DWORD m_threadId;
    WakeSignal m_wake;
    mutable std::mutex m_mutex;
    std::deque<MSG> m_posted;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    bool m_quit = false;
    int m_quitCode = 0;
    bool m_ended = false;
    std::vector<Timer> m_timers;
    std::vector<std::shared_ptr<Watch>> m_watches;
    std::atomic<long long> m_lastLookedMs;
    std::atomic<int> m_waiting{0};
};

} // namespace os::user
