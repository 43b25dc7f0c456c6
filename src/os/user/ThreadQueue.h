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
// the timers, the descriptors, the queue status bits and the ended flag; nothing is called while it is held.
//
// Queue status: the wake bits say what kinds of message the queue holds now (QS_POSTMESSAGE, QS_TIMER ...);
// the change bits say what kinds arrived since the thread last looked. GetMessageW and PeekMessageW clear
// every change bit, WaitMessage and MsgWaitForMultipleObjectsEx the ones they asked for, so a loop that
// leaves a message in the queue (a filtered retrieval) and then waits really blocks until something new
// comes.
class ThreadQueue {
public:
    // A descriptor registered on the thread. When poll reports one of `events` (level-triggered), an
    // internal entry takes its place at the end of the posted messages; when a retrieval that removes
    // messages reaches that entry, `callback` runs there. While an entry waits or the callback runs, the
    // descriptor is not polled again, so a callback that runs a nested loop is never re-entered.
    struct Watch {
        int fd = -1;
        short events = 0;
        std::function<void(short revents)> callback;
        bool active = true;   // cleared under the queue's mutex when the registration ends
        bool queued = false;  // an entry of it waits among the posted messages (under the queue's mutex)
        bool running = false; // its callback is on the owning thread's stack (owning thread only)
    };

    // Not a Windows bit: a window of the thread was destroyed since the thread last looked. It ends
    // WaitMessage, so a modal loop notices the end of its window even when a sent message destroyed it.
    static constexpr DWORD kWindowGone = 0x80000000;

    explicit ThreadQueue(DWORD threadId);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    bool Valid() const { return m_wake.Valid(); }

    // Any thread. Both return false once the thread has ended.
    bool Post(const MSG& msg);
    // Whether a key was down as of the last key message this thread took from its input (GetKeyState).
    bool KeyDown(int key) const;

    // Any thread: queues a mouse or keyboard message of the thread's input, which comes after posted
    // messages and the quit request.
    bool PostInput(const MSG& msg);
    bool Deliver(std::shared_ptr<SentMessage> sent);
    void PostQuit(int exitCode);
    void Wake() { m_wake.Signal(); }
    // Any thread: notes that a window of the thread was destroyed (kWindowGone) and wakes the thread.
    void NoteWindowGone();
    bool Ended() const;
    bool IsHung() const;
    // Any thread: whether the quit request, or a WM_CLOSE to one of `windows` (a null entry: a thread message),
    // waits in the queue.
    bool HasCloseRequest(std::span<const HWND> windows) const;

    // Owning thread: runs every message sent to the thread so far; true when at least one ran.
    bool RunSentMessages();
    // Any thread: whether `hwnd` has something to paint (WM_PAINT is generated for it while it has).
    void SetNeedsPaint(HWND hwnd, bool needs);
    // Owning thread: the next message the filter accepts, in Windows' stages: posted messages, the quit
    // request, input, WM_PAINT for a window that needs painting (never removed: it comes until the window is
    // validated), due timers.
    // With `remove` the message is taken off (a timer is re-armed, the quit request cleared), and the
    // callbacks of descriptor entries met before it run on the way; without, descriptor entries are passed
    // over and nothing runs.
    bool TakeMessage(MSG* msg, const MessageFilter& filter, bool remove);
    // What a wait saw: a kernel handle that ended it (its index, and whether the wait found it abandoned),
    // a failure of the wait (last error set), and whether ready descriptors were queued.
    struct WaitResult {
        std::optional<std::size_t> handle;
        bool abandoned = false;
        bool failed = false;
        bool queuedWatches = false;
    };
    // Which timers end a wait: none, any the filter accepts (even one already due), or only timers that
    // fall due after the thread last looked at its timers.
    enum class TimerWake { None, Due, New };
    // Owning thread: the one wait of the thread's loops. Blocks until the queue is woken, a registered
    // descriptor is ready (with `watches`; it is queued as an entry before the wait returns), one of
    // `handles` is signalled (acquiring it, as a wait-any does), `deadline` passes, or a timer that `timers`
    // and `timerFilter` select falls due.
    WaitResult Wait(std::optional<Clock::time_point> deadline, bool watches, TimerWake timers,
                    const MessageFilter* timerFilter, std::span<const HANDLE> handles = {});
    // Owning thread: queues an entry for every registered descriptor that is ready now, without blocking.
    void PollWatches();
    // Owning thread: the queue status bits. WakeBits: what the queue holds now. TakeChanges: the change bits
    // among `mask` (what is new since the thread last looked), which are cleared.
    DWORD WakeBits();
    DWORD TakeChanges(DWORD mask);
    // Owning thread: notes that the thread looked at its queue (for IsHung).
    void NoteLooked();

    // Timers of the owning thread. SetTimer returns the identifier (generated when `hwnd` is null).
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillTimersOf(HWND hwnd);
    bool HasTimer(HWND hwnd, UINT_PTR id, TIMERPROC proc);

    // Removes every posted and input message addressed to `hwnd`, and its need to paint.
    void PurgeWindow(HWND hwnd);

    void AddWatch(const std::shared_ptr<Watch>& watch);
    void RemoveWatch(const Watch* watch);

    // Called once on the owning thread when it ends: senders still waiting get 0, later posts fail.
    void End();

    // Activation state of the thread; guarded by the window system's lock, not by `m_mutex`.
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    bool foregroundApp = false; // the thread's windows were told (WM_ACTIVATEAPP) that it has the foreground
    int sendDepth = 0; // owning thread only: how many sent messages are being run now

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapseMs;
        TIMERPROC proc;
        Clock::time_point due;
    };
    // A posted message, or (with `watch`) a ready descriptor waiting for its callback.
    struct Entry {
        MSG msg{};
        std::shared_ptr<Watch> watch;
        short revents = 0;
    };

    std::optional<Clock::time_point> NextTimerDueLocked(const MessageFilter* filter,
                                                        std::optional<Clock::time_point> after) const;
    void CollectWatchesLocked(std::vector<std::shared_ptr<Watch>>& watched, std::vector<pollfd>& fds) const;
    bool QueueReadyLocked(const std::vector<std::shared_ptr<Watch>>& watched, const pollfd* fds);
    void NoteTimerChangesLocked(Clock::time_point now);

    const DWORD m_threadId;
    WakeSignal m_wake;
    mutable std::mutex m_mutex;
    std::deque<Entry> m_posted;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    std::deque<MSG> m_input;
    bool m_keyDown[256] = {}; // as of the key messages taken so far
    std::vector<HWND> m_paint; // windows that need painting, in the order they came to need it
    bool m_quit = false;
    int m_quitCode = 0;
    bool m_ended = false;
    DWORD m_changeBits = 0;
    Clock::time_point m_timersSeen; // timers due up to here are accounted for in the change bits
    std::vector<Timer> m_timers;
    std::vector<std::shared_ptr<Watch>> m_watches;
    std::atomic<long long> m_lastLookedMs;
    std::atomic<int> m_waiting{0};
};

} // namespace os::user
