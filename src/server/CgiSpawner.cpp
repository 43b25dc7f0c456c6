/*
 * Submit queues jobs under m_lock and adds helpers on demand. Each helper takes jobs in order,
 * runs the start, closes the job's child end, posts a Result and raises the wake signal.
 * TakeResults and Stop drain what is left. m_outstanding is changed only by the poll thread, so it
 * is not locked.
 */
#include "server/CgiSpawner.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace server {

bool CgiSpawner::Submit(Job& job)
{
    // The wake signal is opened on the first submit; if that fails, nothing is queued and job
    // stays with the caller.
    if (!m_signal.Valid() && m_signal.Open() != 0)
        return false;
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_stop)
        return false;
    // One more helper when every one is busy, so that starts overlap instead of queueing behind each other.
    if (m_idle <= m_jobs.size() && m_threads.size() < kMaxThreads) {
        try {
            m_threads.emplace_back(&CgiSpawner::Work, this);
        } catch (const std::system_error&) {
            // A failed thread creation is tolerated while some helper exists to take the job.
            if (m_threads.empty())
                return false;
        }
    }
    m_jobs.push_back(std::move(job));
    ++m_outstanding;
    lock.unlock();
    m_wake.notify_one();
    return true;
}

std::vector<CgiSpawner::Result> CgiSpawner::TakeResults()
{
    std::vector<Result> results;
    if (!m_signal.Valid())
        return results;
    // Lowered before the results are taken: a start that finishes after this raises the signal again.
    m_signal.Clear();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        results.swap(m_results);
        m_finished.store(0, std::memory_order_release);
    }
    m_outstanding -= std::min(m_outstanding, results.size());
    return results;
}

void CgiSpawner::Stop()
{
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        dropped.swap(m_jobs);
    }
    m_outstanding -= std::min(m_outstanding, dropped.size());
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void CgiSpawner::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            --m_idle;
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Result result;
        result.ticket = job.ticket;
        try {
            result.error = os::kernel::ChildProcess::Start(job.request, result.child);
        } catch (const std::bad_alloc&) {
            result.error = ENOMEM;
        }
        // Closed whether or not the start succeeded, so this process stops holding the child's
        // end.
        job.childEnd.Close();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_results.push_back(std::move(result));
            m_finished.store(m_results.size(), std::memory_order_release);
        }
        m_signal.Raise();
    }
}

} // namespace server
