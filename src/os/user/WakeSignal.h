// WakeSignal: an eventfd that wakes a thread blocked in poll, owned for its whole life.
#pragma once

namespace os::user {

// Signal may be called from any thread; Drain by the waiting thread after poll reported the descriptor
// readable. A signal given before the wait starts is not lost: the descriptor stays readable until drained.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Signal();
    void Drain();

private:
    int m_fd = -1;
};

} // namespace os::user
