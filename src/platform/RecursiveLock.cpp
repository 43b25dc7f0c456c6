/*
 * Counts re-entries by the owning thread under an inner mutex and parks other threads on a
 * condition variable until the count returns to zero. The inner mutex is held only while owner and
 * count are read or changed, never for as long as the lock itself is held.
 */
#include "platform/RecursiveLock.h"

#include <cassert>

void RecursiveLock::lock()
{
    std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> state(m_state);
    if (m_recursion > 0 && m_owner == self) {
        ++m_recursion;
        return;
    }
    // The predicate covers spurious wake-ups, and the case where another waiter takes the lock
    // first after notify_one.
    m_released.wait(state, [this] { return m_recursion == 0; });
    m_owner = self;
    m_recursion = 1;
}

bool RecursiveLock::try_lock()
{
    std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> state(m_state);
    if (m_recursion > 0 && m_owner != self)
        return false;
    m_owner = self;
    ++m_recursion;
    return true;
}

void RecursiveLock::unlock()
{
    {
        std::lock_guard<std::mutex> state(m_state);
        assert(m_recursion > 0 && m_owner == std::this_thread::get_id());
        if (--m_recursion > 0)
            return;
        m_owner = std::thread::id();
    }
    m_released.notify_one();
}

bool RecursiveLock::HeldByCurrentThread() const
{
    std::lock_guard<std::mutex> state(m_state);
    return m_recursion > 0 && m_owner == std::this_thread::get_id();
}
