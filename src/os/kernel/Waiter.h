// Waiter: the wake-up port of one thread (an eventfd), which objects poke when their state changes while the
// thread waits on them; and WaiterList, the ports registered on one object.
#pragma once

#include <mutex>
#include <vector>

namespace os::kernel {

// Every thread that waits owns one Waiter, created on its first wait and closed when the thread ends. A
// waiter registers on each object before checking it, so a change made after the check always pokes the port
// and no wake-up is lost; a poke that finds nothing to do only costs one more check.
class Waiter {
public:
    static Waiter& Current();

    Waiter();
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    int Descriptor() const { return m_fd; }
    void Poke();
    // Clears the port after a wake-up.
    void Drain();

private:
    int m_fd = -1;
};

// The waiters registered on one object. The same waiter may be registered more than once (a handle passed
// twice to one wait); each registration is removed separately.
class WaiterList {
public:
    void Add(Waiter* waiter);
    void Remove(Waiter* waiter);
    void PokeAll();

private:
    std::mutex m_lock;
    std::vector<Waiter*> m_waiters;
};

} // namespace os::kernel
