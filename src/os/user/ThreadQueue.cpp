/*
 * Other threads add posted messages, input, paint needs and sent messages under one mutex, then
 * signal a wake descriptor after releasing it. The owning thread reads them back in a fixed stage
 * order through TakeMessage and blocks in Wait. A sent message is claimed through an atomic state,
 * so one its sender gave up on is skipped, and End answers the rest with 0. Ready registered
 * descriptors become entries in the posted list, and their callbacks run when a removing retrieval
 * reaches them. Change bits record what arrived since the last look; WakeBits recomputes what is
 * held now.
 */
#include "os/user/ThreadQueue.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "os/kernel/Clock.h"
#include "os/kernel/Synch.h"
#include "os/user/UserConstants.h"

namespace os::user {

namespace {

// A thread that has not looked at its queue for this long, and is not waiting in a loop, counts as hung.
constexpr long long kHungAfterMs = 5000;

// Steady-clock milliseconds; only differences of these values matter, as IsHung subtracts
// m_lastLookedMs from them.
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Identifiers of timers made without a window are unique in the process, as their owners may share them
// with other threads' code through WM_TIMER.
std::atomic<UINT_PTR> g_nextThreadTimerId{0x7FF0};

// No deadline gives INFINITE, and a deadline already passed gives 0, a pure poll. Otherwise the
// wait is rounded up to whole milliseconds (2.3 ms becomes 3) and capped at 0x7FFFFFFF, so a
// finite deadline never produces INFINITE's value.
DWORD MillisecondsUntil(std::optional<Clock::time_point> deadline)
{
    if (!deadline)
        return INFINITE;
    auto now = Clock::now();
    if (*deadline <= now)
        return 0;
    // Rounded up, so that a wait for a timer never wakes a moment before the timer is due.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
}

} // namespace

// The range test runs first and is skipped only when min and max are both 0. For example, min
// 0x0100 and max 0x0109 pass WM_KEYDOWN but refuse WM_TIMER before any window is looked at.
bool MessageFilter::Accepts(HWND hwnd, UINT message) const
{
    if ((min != 0 || max != 0) && (message < min || message > max))
        return false;
    switch (windows) {
    case Windows::Any: return true;
    case Windows::ThreadOnly: return hwnd == nullptr;
    case Windows::Listed: return std::find(listed.begin(), listed.end(), hwnd) != listed.end();
    }
    // Reached only with a Windows value outside the three enumerators.
    return false;
}

// The change bits a posted message, and a ready descriptor's entry, set.
constexpr DWORD kPostedBits = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

// Setting the look time at construction keeps a fresh queue from counting as hung until
// kHungAfterMs has passed without a look.
ThreadQueue::ThreadQueue(DWORD threadId)
    : m_threadId(threadId), m_timersSeen(Clock::now()), m_lastLookedMs(NowMs())
{
}

ThreadQueue::~ThreadQueue() = default;

// After End the message is dropped and false is returned. The wake signal is sent after the lock
// is released.
bool ThreadQueue::Post(const MSG& msg)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return false;
        m_posted.push_back(Entry{msg, nullptr, 0});
        m_changeBits |= kPostedBits;
    }
    m_wake.Signal();
    return true;
}

// Descriptor entries are skipped because their MSG is empty. A pending quit request answers true
// whatever `windows` holds.
bool ThreadQueue::HasCloseRequest(std::span<const HWND> windows) const
{
    std::lock_guard lock(m_mutex);
    if (m_quit)
        return true;
    return std::any_of(m_posted.begin(), m_posted.end(), [&](const Entry& entry) {
        return !entry.watch && entry.msg.message == WM_CLOSE &&
               std::find(windows.begin(), windows.end(), entry.msg.hwnd) != windows.end();
    });
}

// The 0xFF mask keeps any key inside the 256-entry table; for example, 0x141 reads entry 0x41.
bool ThreadQueue::KeyDown(int key) const
{
    std::lock_guard lock(m_mutex);
    return m_keyDown[key & 0xFF];
}

// WM_MOUSEMOVE and WM_NCMOUSEMOVE set QS_MOUSEMOVE. Any other client or non-client mouse message
// sets QS_MOUSEBUTTON. Everything else, characters included, sets QS_KEY.
bool ThreadQueue::PostInput(const MSG& msg)
{
    DWORD kind = QS_KEY;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE)
        kind = QS_MOUSEMOVE;
    else if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
             (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCXBUTTONDBLCLK))
        kind = QS_MOUSEBUTTON;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return false;
        m_input.push_back(msg);
        m_changeBits |= kind;
    }
    m_wake.Signal();
    return true;
}

// m_paint holds each window at most once. A call that matches the current state returns with no
// wake. Only a new need sets QS_PAINT and wakes; removing a need neither wakes nor clears the bit.
void ThreadQueue::SetNeedsPaint(HWND hwnd, bool needs)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_paint.begin(), m_paint.end(), hwnd);
        if (needs == (it != m_paint.end()))
            return;
        if (!needs) {
            m_paint.erase(it);
            return;
        }
        m_paint.push_back(hwnd);
        m_changeBits |= QS_PAINT;
    }
    m_wake.Signal();
}

// Returning false after End lets the sender stop waiting rather than block on a queue that no
// longer runs anything.
bool ThreadQueue::Deliver(std::shared_ptr<SentMessage> sent)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return false;
        m_sent.push_back(std::move(sent));
        m_changeBits |= QS_SENDMESSAGE;
    }
    m_wake.Signal();
    return true;
}

// Unlike Post, this is not refused after End. There is a single quit slot, so a second call only
// replaces the exit code. It sets the posted bits because TakeMessage hands WM_QUIT out right
// after the posted stage.
void ThreadQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_quitCode = exitCode;
        m_changeBits |= kPostedBits;
    }
    m_wake.Signal();
}

void ThreadQueue::NoteWindowGone()
{
    {
        std::lock_guard lock(m_mutex);
        m_changeBits |= kWindowGone;
    }
    m_wake.Signal();
}

bool ThreadQueue::Ended() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

// A thread blocked inside Wait is never hung, however long it blocks. Otherwise it counts as hung
// once more than 5000 ms have passed since the last look: looked at 1000 and checked at 6001 gives
// true, checked at 6000 gives false.
bool ThreadQueue::IsHung() const
{
    if (m_waiting.load() > 0)
        return false;
    return NowMs() - m_lastLookedMs.load() > kHungAfterMs;
}

void ThreadQueue::NoteLooked()
{
    m_lastLookedMs.store(NowMs());
}

// Each message is popped under the lock and run without it, so a handler may post or send to this
// thread. Messages that arrive meanwhile are run by the same call.
bool ThreadQueue::RunSentMessages()
{
    bool ran = false;
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty())
                break;
            sent = std::move(m_sent.front());
            m_sent.pop_front();
        }
        int expected = SentMessage::Pending;
        // Winning Pending to Processing claims the message against its sender. A sender that
        // already abandoned it made the exchange fail, and the message is dropped unrun.
        if (!sent->state.compare_exchange_strong(expected, SentMessage::Processing))
            continue; // the sender gave up before the message was taken
        // Nested sent messages raise the depth further while the outer task is still on the stack.
        ++sendDepth;
        LRESULT result = sent->task();
        --sendDepth;
        // The result is stored before Done, so a sender that observes Done reads the final value.
        sent->result = result;
        sent->state.store(SentMessage::Done);
        if (sent->replyTo)
            sent->replyTo->Wake();
        ran = true;
    }
    return ran;
}

// Returns the earliest due time among timers the filter accepts (a null filter accepts all). When
// `after` is given, only times strictly later count: timers due at 10 and 20 with after 10 give
// 20. Returns nullopt when none qualify.
std::optional<Clock::time_point> ThreadQueue::NextTimerDueLocked(const MessageFilter* filter,
                                                                  std::optional<Clock::time_point> after) const
{
    std::optional<Clock::time_point> next;
    for (const Timer& timer : m_timers) {
        if (filter && !filter->Accepts(timer.hwnd, WM_TIMER))
            continue;
        if (after && timer.due <= *after)
            continue;
        if (!next || timer.due < *next)
            next = timer.due;
    }
    return next;
}

bool ThreadQueue::TakeMessage(MSG* msg, const MessageFilter& filter, bool remove)
{
    for (;;) {
        Entry ready;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_posted.begin();
            for (; it != m_posted.end(); ++it) {
                // With remove, a descriptor entry stops the scan so its callback can run here.
                // Without remove it is passed over. An ordinary entry stops the scan only if the
                // filter accepts it.
                if (it->watch ? remove : filter.Accepts(it->msg.hwnd, it->msg.message))
                    break;
            }
            if (it != m_posted.end() && !it->watch) {
                *msg = it->msg;
                if (remove)
                    m_posted.erase(it);
                return true;
            }
            if (it != m_posted.end()) {
                // A ready descriptor: its callback runs here, in the queue's order, and the retrieval goes
                // on afterwards.
                ready = std::move(*it);
                m_posted.erase(it);
                // Clearing queued lets the descriptor be polled again. If the registration has
                // ended, the entry is simply dropped and the scan restarts from the front.
                ready.watch->queued = false;
                if (!ready.watch->active)
                    continue;
            } else {
                break;
            }
        }
        // The callback runs outside the lock and may run a nested loop that calls TakeMessage
        // again. The running flag keeps CollectWatchesLocked from polling this descriptor
        // meanwhile. The scan restarts afterwards because the list may have changed.
        ready.watch->running = true;
        ready.watch->callback(ready.revents);
        ready.watch->running = false;
        // Level-triggered: the descriptor is polled again from now on; a still-ready one queues anew.
        m_wake.Signal();
    }

    // Past the posted stage. The remaining stages run under one lock hold, in the order quit,
    // input, paint, timers.
    std::lock_guard lock(m_mutex);
    // Only the message range is tested for the quit request; the window filter plays no part, so
    // ThreadOnly and Listed filters receive WM_QUIT too.
    if (m_quit && ((filter.min == 0 && filter.max == 0) || (WM_QUIT >= filter.min && WM_QUIT <= filter.max))) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount(), {0, 0}};
        if (remove)
            m_quit = false;
        return true;
    }
    for (auto it = m_input.begin(); it != m_input.end(); ++it) {
        if (!filter.Accepts(it->hwnd, it->message))
            continue;
        *msg = *it;
        // The key table changes only when a message is removed, so peeking leaves KeyDown as it
        // was.
        if (remove) {
            if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)
                m_keyDown[msg->wParam & 0xFF] = true;
            else if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP)
                m_keyDown[msg->wParam & 0xFF] = false;
            m_input.erase(it);
        }
        return true;
    }
    // WM_PAINT is built from the first accepted window in m_paint and is not taken off even with
    // remove. It repeats until SetNeedsPaint clears that window.
    for (HWND hwnd : m_paint) {
        if (!filter.Accepts(hwnd, WM_PAINT))
            continue;
        *msg = MSG{hwnd, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        return true;
    }
    // Among overdue timers the filter accepts, the one with the oldest due time wins. With timers
    // due at 5 and 8 and now at 10, the one due at 5 comes first.
    auto now = Clock::now();
    Timer* earliest = nullptr;
    for (Timer& timer : m_timers) {
        if (timer.due > now || !filter.Accepts(timer.hwnd, WM_TIMER))
            continue;
        if (!earliest || timer.due < earliest->due)
            earliest = &timer;
    }
    if (!earliest)
        return false;
    *msg = MSG{earliest->hwnd, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->proc), GetTickCount(), {0, 0}};
    // A timer never piles up messages: the next one is due a whole period after this one is taken.
    if (remove)
        earliest->due = now + std::chrono::milliseconds(earliest->elapseMs);
    return true;
}

// Descriptors that are inactive, queued or running are left out, so none is polled twice and none
// re-enters its own callback.
void ThreadQueue::CollectWatchesLocked(std::vector<std::shared_ptr<Watch>>& watched, std::vector<pollfd>& fds) const
{
    for (const auto& watch : m_watches) {
        if (!watch->active || watch->queued || watch->running)
            continue;
        watched.push_back(watch);
        fds.push_back(pollfd{watch->fd, watch->events, 0});
    }
}

// fds[i] must belong to watched[i]. The checks are repeated because the poll ran without the lock,
// and a watch may have ended, been queued or started its callback meanwhile.
bool ThreadQueue::QueueReadyLocked(const std::vector<std::shared_ptr<Watch>>& watched, const pollfd* fds)
{
    bool queued = false;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const auto& watch = watched[i];
        if (fds[i].revents == 0 || !watch->active || watch->queued || watch->running)
            continue;
        watch->queued = true;
        m_posted.push_back(Entry{MSG{}, watch, fds[i].revents});
        m_changeBits |= kPostedBits;
        queued = true;
    }
    return queued;
}

ThreadQueue::WaitResult ThreadQueue::Wait(std::optional<Clock::time_point> deadline, bool watches, TimerWake timers,
                                          const MessageFilter* timerFilter, std::span<const HANDLE> handles)
{
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Watch>> watched;
    // Slot 0 is always the wake descriptor, so watch i sits at fds[i + 1]; this is why
    // QueueReadyLocked later gets fds.data() + 1.
    fds.push_back(pollfd{m_wake.Fd(), POLLIN, 0});
    {
        std::lock_guard lock(m_mutex);
        if (watches) {
            std::vector<pollfd> watchFds;
            CollectWatchesLocked(watched, watchFds);
            fds.insert(fds.end(), watchFds.begin(), watchFds.end());
        }
        if (timers != TimerWake::None) {
            std::optional<Clock::time_point> after;
            // With New, only timers due after the last TakeChanges(QS_TIMER) count. With Due, an
            // already overdue timer yields a past deadline and the wait returns at once.
            if (timers == TimerWake::New)
                after = m_timersSeen;
            auto next = NextTimerDueLocked(timerFilter, after);
            // A timer can only bring the deadline earlier, never push it later.
            if (next && (!deadline || *next < *deadline))
                deadline = next;
        }
    }

    // m_waiting keeps IsHung false while blocked, and NoteLooked restarts the hung clock once the
    // wait ends.
    ++m_waiting;
    DWORD outcome = os::kernel::WaitForHandlesAndDescriptors(handles, fds, MillisecondsUntil(deadline));
    --m_waiting;
    NoteLooked();

    WaitResult result;
    const DWORD count = static_cast<DWORD>(handles.size());
    // Handle results come first. With two handles, outcome 1 means handle 1, and outcome 2 means
    // the descriptors (wake or a watch) ended the wait.
    if (outcome < WAIT_OBJECT_0 + count) {
        result.handle = outcome - WAIT_OBJECT_0;
        return result;
    }
    if (outcome >= WAIT_ABANDONED_0 && outcome < WAIT_ABANDONED_0 + count) {
        result.handle = outcome - WAIT_ABANDONED_0;
        result.abandoned = true;
        return result;
    }
    if (outcome == WAIT_FAILED) {
        result.failed = true;
        return result;
    }
    // Anything else is the time-out, returned as an empty result.
    if (outcome != WAIT_OBJECT_0 + count)
        return result; // the time-out
    // The wake is drained only when it fired, so a Signal that arrives later still ends the next
    // wait.
    if (fds[0].revents != 0)
        m_wake.Drain();
    std::lock_guard lock(m_mutex);
    result.queuedWatches = QueueReadyLocked(watched, fds.data() + 1);
    return result;
}

// Polls with a zero time-out and retries after EINTR. It does nothing when no descriptor is
// eligible, none is ready, or poll fails.
void ThreadQueue::PollWatches()
{
    std::vector<std::shared_ptr<Watch>> watched;
    std::vector<pollfd> fds;
    {
        std::lock_guard lock(m_mutex);
        CollectWatchesLocked(watched, fds);
    }
    if (fds.empty())
        return;
    int ready;
    do {
        ready = poll(fds.data(), fds.size(), 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return;
    std::lock_guard lock(m_mutex);
    QueueReadyLocked(watched, fds.data());
}

// Sets QS_TIMER for timers that fell due in the window (m_timersSeen, now]. With seen at 100 and
// now at 150, a timer due at 120 counts, one due at 90 was already counted, and one due at 160 not
// yet.
void ThreadQueue::NoteTimerChangesLocked(Clock::time_point now)
{
    if (std::any_of(m_timers.begin(), m_timers.end(),
                    [&](const Timer& timer) { return timer.due > m_timersSeen && timer.due <= now; }))
        m_changeBits |= QS_TIMER;
}

// Recomputed from the lists on every call and clears nothing. Any input outside
// WM_KEYFIRST..WM_KEYLAST is reported as QS_MOUSEBUTTON.
DWORD ThreadQueue::WakeBits()
{
    std::lock_guard lock(m_mutex);
    DWORD bits = 0;
    if (m_quit || !m_posted.empty())
        bits |= kPostedBits;
    for (const MSG& input : m_input)
        bits |= (input.message >= WM_KEYFIRST && input.message <= WM_KEYLAST) ? QS_KEY : QS_MOUSEBUTTON;
    if (!m_paint.empty())
        bits |= QS_PAINT;
    if (!m_sent.empty())
        bits |= QS_SENDMESSAGE;
    auto now = Clock::now();
    if (std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& timer) { return timer.due <= now; }))
        bits |= QS_TIMER;
    return bits;
}

// Newly due timers are folded in first. The watermark advances only when QS_TIMER is in the mask,
// so a caller that did not ask still finds the timer bit later. Bits outside the mask stay set.
DWORD ThreadQueue::TakeChanges(DWORD mask)
{
    std::lock_guard lock(m_mutex);
    auto now = Clock::now();
    NoteTimerChangesLocked(now);
    if (mask & QS_TIMER)
        m_timersSeen = now;
    DWORD changes = m_changeBits & mask;
    m_changeBits &= ~mask;
    return changes;
}

// The period is clamped to 10..0x7FFFFFFF ms, so 0 becomes 10. A matching timer restarts with the
// new period and proc. A null hwnd with id 0 never matches, and any new timer without a window
// gets a generated id instead of the one passed.
UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto due = Clock::now() + std::chrono::milliseconds(elapseMs);
    {
        std::lock_guard lock(m_mutex);
        auto existing = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& timer) {
            return timer.hwnd == hwnd && timer.id == id && (hwnd != nullptr || id != 0);
        });
        if (existing != m_timers.end()) {
            existing->elapseMs = elapseMs;
            existing->proc = proc;
            existing->due = due;
        } else {
            if (hwnd == nullptr)
                id = g_nextThreadTimerId.fetch_add(1);
            m_timers.push_back(Timer{hwnd, id, elapseMs, proc, due});
        }
    }
    // A waiting loop of this thread recomputes its deadline; the wake matters when a sent message or a
    // descriptor callback set the timer while the loop was about to block.
    m_wake.Signal();
    return id;
}

// Both hwnd and id must match exactly. Returns false when no such timer exists.
bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& timer) { return timer.hwnd == hwnd && timer.id == id; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

void ThreadQueue::KillTimersOf(HWND hwnd)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [&](const Timer& timer) { return timer.hwnd == hwnd; });
}

// Unlike KillTimer, this also requires the same proc.
bool ThreadQueue::HasTimer(HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& timer) {
        return timer.hwnd == hwnd && timer.id == id && timer.proc == proc;
    });
}

// Descriptor entries and timers stay; KillTimersOf removes the timers.
void ThreadQueue::PurgeWindow(HWND hwnd)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_posted, [&](const Entry& entry) { return !entry.watch && entry.msg.hwnd == hwnd; });
    std::erase_if(m_input, [&](const MSG& msg) { return msg.hwnd == hwnd; });
    std::erase(m_paint, hwnd);
}

// The wake makes a blocked Wait return and rebuild its descriptor list with this one.
void ThreadQueue::AddWatch(const std::shared_ptr<Watch>& watch)
{
    {
        std::lock_guard lock(m_mutex);
        m_watches.push_back(watch);
    }
    m_wake.Signal();
}

// Clearing active under the lock stops later polls and makes TakeMessage drop the entry. A
// callback already running is not interrupted. An unknown pointer changes nothing.
void ThreadQueue::RemoveWatch(const Watch* watch)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        if (it->get() != watch)
            continue;
        (*it)->active = false;
        m_watches.erase(it);
        // A waiting entry of the registration goes with it.
        std::erase_if(m_posted, [&](const Entry& entry) { return entry.watch.get() == watch; });
        return;
    }
}

// m_ended is set first, so Post, PostInput and Deliver refuse from then on. Unanswered senders are
// then released outside the lock with result 0 and receiverEnded, each only if the same claim
// RunSentMessages uses still succeeds.
void ThreadQueue::End()
{
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        unanswered.swap(m_sent);
        m_posted.clear();
        m_input.clear();
        m_paint.clear();
        m_timers.clear();
        for (auto& watch : m_watches)
            watch->active = false;
        m_watches.clear();
    }
    for (auto& sent : unanswered) {
        int expected = SentMessage::Pending;
        if (!sent->state.compare_exchange_strong(expected, SentMessage::Processing))
            continue;
        sent->result = 0;
        sent->receiverEnded = true;
        sent->state.store(SentMessage::Done);
        if (sent->replyTo)
            sent->replyTo->Wake();
    }
}

} // namespace os::user
