// ProcessWatch: tells process objects that their process has ended, so that a timed wait on a process sleeps
// on its waiter's port alone.
//
// Without it every pass of a wait on a process asks the process's pidfd twice (a look before sleeping, and the
// sleep itself), which for a thread that waits a millisecond at a time on another process is most of what the
// wait costs beyond the bare sleep. One watch thread of this process sleeps in epoll on the pidfds of the
// processes that some thread has waited on; when one turns readable (the process has ended) it stops watching
// that pidfd, marks the object ended and pokes the waiters registered on it. No end is lost: a waiter registers
// on the object before it checks the object's mark, and the watch sets the mark before it pokes.
#pragma once

#include "os/kernel/UniqueFd.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace os::kernel {

class ProcessObject;

class ProcessWatch {
public:
    static ProcessWatch& Instance();

    // Watches `pidFd` until it reports the end of `process` (then calls its MarkEnded) or Forget. False when
    // the watch cannot be set up; the caller then keeps asking the pidfd itself. The object must call Forget
    // before it goes away; the watch holds no reference to it, so that the object still goes with its last
    // handle (and a child is reaped then).
    bool Watch(ProcessObject* process, int pidFd);
    // Stops watching for `process`; once it returns the watch never touches it again.
    void Forget(const ProcessObject* process);

private:
    struct Entry {
        ProcessObject* object;
        int fd;
    };

    ProcessWatch() = default;
    void Run();

    std::mutex m_lock;
    UniqueFd m_epoll;
    bool m_started = false;
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, Entry> m_entries; // by the id given to epoll
};

} // namespace os::kernel
