#include "os/kernel/Waiter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os::kernel {

namespace {

// A pthread key rather than a thread_local object: key destructors run after every thread-local object has
// been destroyed, and glibc runs them again for values set meanwhile, so a destructor of some other
// thread-local object may still wait and the port it makes is still closed.
pthread_key_t WaiterKey()
{
    static pthread_key_t key = [] {
        pthread_key_t made;
        if (pthread_key_create(&made, [](void* waiter) { delete static_cast<Waiter*>(waiter); }) != 0)
            std::abort();
        return made;
    }();
    return key;
}

} // namespace

Waiter& Waiter::Current()
{
    pthread_key_t key = WaiterKey();
    auto* waiter = static_cast<Waiter*>(pthread_getspecific(key));
    if (!waiter) {
        waiter = new Waiter;
        pthread_setspecific(key, waiter);
    }
    return *waiter;
}

Waiter::Waiter() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without its port a thread could not wait at all; this happens only when descriptors have run out.
    if (m_fd < 0)
        std::abort();
}

Waiter::~Waiter()
{
    close(m_fd);
}

void Waiter::Poke()
{
    std::uint64_t one = 1;
    ssize_t rc;
    do {
        rc = write(m_fd, &one, sizeof one);
    } while (rc < 0 && errno == EINTR);
}

void Waiter::Drain()
{
    std::uint64_t value;
    ssize_t rc;
    do {
        rc = read(m_fd, &value, sizeof value);
    } while (rc < 0 && errno == EINTR);
}

void WaiterList::Add(Waiter* waiter)
{
    std::lock_guard lock(m_lock);
    m_waiters.push_back(waiter);
}

void WaiterList::Remove(Waiter* waiter)
{
    std::lock_guard lock(m_lock);
    auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (it != m_waiters.end())
        m_waiters.erase(it);
}

void WaiterList::PokeAll()
{
    // Pokes are made under the lock so that a waiter that has removed itself is never poked afterwards: its
    // port may be closed as soon as its thread ends.
    std::lock_guard lock(m_lock);
    for (Waiter* waiter : m_waiters)
        waiter->Poke();
}

} // namespace os::kernel
