// RecursiveLock: the one recursive lock class of the system: a mutex the thread that holds it may take again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The lock keeps its owner thread and how many times that thread has taken it; other threads wait without a
// time-out until the count drops to zero. It meets the standard Lockable requirements, so std::lock_guard and
// std::unique_lock work with it. Process-wide locks of the system (the thread manager's, the client helper's)
// and per-object ones (an HTML dialog's script queue) are all of this class.
class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock();
    bool try_lock();
    // Only the owner may release; each lock() needs one unlock().
    void unlock();

    // True when the calling thread holds the lock (for assertions of callers that must hold it).
    bool HeldByCurrentThread() const;

private:
    mutable std::mutex m_state;
    std::condition_variable m_released;
    std::thread::id m_owner;
    std::uint32_t m_recursion = 0;
};
