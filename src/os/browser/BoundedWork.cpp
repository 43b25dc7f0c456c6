/*
 * Runs a task on a detached thread and waits on it for at most `budget`. A task still running when
 * the budget ends is counted in the shared overrunning count until it finishes. New work is
 * refused while that count is at m_maximum.
 */
#include "os/browser/BoundedWork.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace os::browser {

namespace {

struct Progress {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};

} // namespace

BoundedWork::Outcome BoundedWork::Run(std::function<void()> work, std::chrono::milliseconds budget)
{
    if (m_overrunning->load() >= m_maximum)
        return Outcome::Refused;
    auto progress = std::make_shared<Progress>();
    std::thread([progress, overrunning = m_overrunning, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> hold(progress->lock);
        progress->done = true;
        if (progress->abandoned)
            --*overrunning;
        progress->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(progress->lock);
    if (progress->finished.wait_for(hold, budget, [&] { return progress->done; }))
        return Outcome::Finished;
    // Marked and counted while still holding the lock, so the worker, which needs the lock to
    // finish, cannot decrement before this increment.
    progress->abandoned = true;
    ++*m_overrunning;
    return Outcome::Overran;
}

} // namespace os::browser
