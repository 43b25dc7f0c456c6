/*
 * Process-wide window-system state, created once and never destroyed, plus each thread's message
 * queue. A thread gets its queue on first CurrentQueue call: it is registered in `queues` under
 * `mutex` and kept in a thread-local holder. When the thread exits, the holder's destructor marks
 * the thread as ending, silently unlinks every window the thread still has, drops the queue from
 * the table and ends it. The display mode is read once from the environment when the state is
 * built.
 */
#include "os/user/UserState.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "os/kernel/Text.h"
#include "os/kernel/Thread.h"

namespace os::user {

// Ends the thread's queue when the thread ends: windows the thread still has are removed without messages
// (their procedures may belong to objects already gone), senders still waiting get their answer.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder();
};

namespace {

// Trivially destructible, so it can be read safely while the thread's other thread-local objects are being
// destroyed: once set, the thread gets no new queue.
thread_local bool t_threadEnding = false;
thread_local QueueHolder t_holder;

DisplayMode InitialDisplay()
{
    DisplayMode mode;
    // The value has the form "WIDTHxHEIGHT". For example "1280x800" gives a 1280 by 800 screen
    // whose work area leaves the bottom 40 rows out (bottom 760). Anything unparsable,
    // non-positive or at most 40 high keeps the default mode.
    const char* screen = std::getenv("PANEHOST_SCREEN");
    if (!screen)
        return mode;
    int width = 0;
    int height = 0;
    if (std::sscanf(screen, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 40)
        return mode;
    mode.width = width;
    mode.height = height;
    mode.workArea = RECT{0, 0, width, height - 40};
    return mode;
}

} // namespace

QueueHolder::~QueueHolder()
{
    t_threadEnding = true;
    if (queue)
        UserState::Instance().ThreadEnding(queue);
}

UserState::UserState() : display(InitialDisplay()) {}

UserState& UserState::Instance()
{
    // Deliberately leaked; the function-local static makes the first call's construction happen
    // once even when threads race.
    static UserState* state = new UserState;
    return *state;
}

HWND UserState::DesktopHandle()
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010));
}

std::shared_ptr<ThreadQueue> UserState::CurrentQueue()
{
    // Checked first so a thread-local destructor that runs after the holder's cannot create and
    // register a second queue.
    if (t_threadEnding)
        return nullptr;
    if (t_holder.queue)
        return t_holder.queue;
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    // Nothing is registered for an invalid queue, so a later call tries again.
    if (!queue->Valid())
        return nullptr;
    UserState& state = Instance();
    {
        std::lock_guard lock(state.mutex);
        state.queues[queue->ThreadId()] = queue;
    }
    // Stored only after registration, so a queue seen through the holder is always findable by
    // thread id.
    t_holder.queue = queue;
    return queue;
}

std::shared_ptr<ThreadQueue> UserState::CurrentQueueIfAny()
{
    if (t_threadEnding)
        return nullptr;
    return t_holder.queue;
}

std::shared_ptr<ThreadQueue> UserState::QueueOfThread(DWORD threadId)
{
    std::lock_guard lock(mutex);
    auto it = queues.find(threadId);
    return it == queues.end() ? nullptr : it->second;
}

WindowRecord* UserState::FindLocked(HWND hwnd) const
{
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

std::shared_ptr<WindowClassRecord> UserState::FindClassLocked(LPCWSTR name) const
{
    if (name == nullptr)
        return nullptr;
    // Values below 0x10000 are atoms, not pointers; they are matched by a linear scan of the
    // classes.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
        for (const auto& [key, record] : classes) {
            if (record->atom == atom)
                return record;
        }
        return nullptr;
    }
    // Keys are upper-case, so this makes the lookup case-insensitive.
    auto it = classes.find(kernel::ToUpper(name));
    return it == classes.end() ? nullptr : it->second;
}

void UserState::UnlinkLocked(HWND hwnd)
{
    auto it = windows.find(hwnd);
    if (it == windows.end())
        return;
    // Held so the record outlives its erasure from `windows` while its parent, queue and class are
    // updated.
    std::shared_ptr<WindowRecord> record = it->second;
    windows.erase(it);
    std::erase(topLevelOrder, hwnd);
    if (WindowRecord* parent = FindLocked(record->parent))
        std::erase(parent->children, hwnd);
    // Clears every owner and last-popup link to the handle, so no table keeps a dead handle there.
    for (auto& [other, window] : windows) {
        if (window->owner == hwnd)
            window->owner = nullptr;
        if (window->lastActivePopup == hwnd)
            window->lastActivePopup = nullptr;
    }
    if (foreground == hwnd)
        foreground = nullptr;
    if (record->queue) {
        if (record->queue->active == hwnd)
            record->queue->active = nullptr;
        if (record->queue->focus == hwnd)
            record->queue->focus = nullptr;
        if (record->queue->capture == hwnd)
            record->queue->capture = nullptr;
    }
    if (record->windowClass)
        --record->windowClass->windowCount;
    if (record->systemMenu)
        menus.erase(record->systemMenu);
}

void UserState::ThreadEnding(const std::shared_ptr<ThreadQueue>& queue)
{
    {
        std::lock_guard lock(mutex);
        // Handles are gathered first because UnlinkLocked erases from `windows` and would
        // invalidate this loop's iterators.
        std::vector<HWND> left;
        for (const auto& [hwnd, window] : windows) {
            if (window->threadId == queue->ThreadId())
                left.push_back(hwnd);
        }
        for (HWND hwnd : left)
            UnlinkLocked(hwnd);
        queues.erase(queue->ThreadId());
    }
    // Runs after the lock is released, keeping the order of `mutex` before the queue's own mutex.
    queue->End();
}

} // namespace os::user
