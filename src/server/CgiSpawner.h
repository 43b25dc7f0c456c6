// CgiSpawner: starts CGI programs on helper threads, so that the thread that polls the engine goes on
// serving while each new process is set up.
#pragma once

#include "os/kernel/Spawn.h"
#include "os/winsock/Socket.h"
#include "os/winsock/WakeSignal.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// Starting a process with posix_spawn holds the calling thread until the new program has replaced the copy
// of the caller, and on a busy machine the caller then waits for a processor as well: far longer than
// serving a static request. The engine's own thread therefore only hands each start over.
//
// Submit, HasResults, TakeResults, ResultFd and Stop belong to the thread that polls the engine; the helper
// threads (created on demand, at most kMaxThreads) only run ChildProcess::Start and post the result. A
// finished start raises the wake signal, which the poll loop waits on when it has nothing else to wait for,
// and shows in HasResults, which a busy poll loop reads without a call into the system.
class CgiSpawner {
public:
    static constexpr std::size_t kMaxThreads = 4;

    struct Job {
        std::uint64_t ticket = 0;
        os::kernel::SpawnRequest request;
        os::winsock::Socket childEnd; // closed once the program holds its own copy (or failed to start)
    };
    struct Result {
        std::uint64_t ticket = 0;
        int error = 0; // 0, or the errno value of the failed start
        os::kernel::ChildProcess child;
    };

    CgiSpawner() = default;
    ~CgiSpawner() { Stop(); }
    CgiSpawner(const CgiSpawner&) = delete;
    CgiSpawner& operator=(const CgiSpawner&) = delete;

    // Queues a start. False (with `job` untouched) when no helper could be set up; the caller starts the
    // program itself then.
    bool Submit(Job& job);
    // Readable while results wait to be taken; -1 before the first Submit.
    int ResultFd() const { return m_signal.Valid() ? m_signal.Fd() : -1; }
    // Starts submitted and not taken yet.
    std::size_t Outstanding() const { return m_outstanding; }
    // True when finished starts wait to be taken.
    bool HasResults() const { return m_finished.load(std::memory_order_acquire) != 0; }
    // The starts finished since the last call.
    std::vector<Result> TakeResults();
    // Waits for the starts under way, drops those not begun and ends the helpers. Results not taken stay
    // for TakeResults.
    void Stop();

private:
    void Work();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;           // guarded by m_lock
    std::vector<Result> m_results;    // guarded by m_lock
    std::size_t m_idle = 0;           // helpers waiting for a job; guarded by m_lock
    std::atomic<std::size_t> m_finished{0}; // results waiting in m_results
    bool m_stop = false;              // guarded by m_lock
    std::vector<std::thread> m_threads;
    os::winsock::WakeSignal m_signal;
    std::size_t m_outstanding = 0;
};

} // namespace server
