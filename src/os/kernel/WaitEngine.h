// WaitEngine: the one wait of the kernel layer, behind WaitForSingleObject, WaitForMultipleObjects and the
// wait on handles and descriptors together.
#pragma once

#include "os/kernel/KernelObject.h"

#include <memory>
#include <poll.h>
#include <span>

namespace os::kernel {

// How a wait works: the waiting thread registers its Waiter on every object, then loops: check the objects
// (each under its state lock, and for a wait-all all of them locked together in LockOrderKey order), and
// when none lets it through, sleep in one ppoll on its waiter's eventfd, the objects' own descriptors
// (pidfds of processes, of mutex owners in other processes) and the caller's descriptors, until the time-out.
// Nothing spins and nothing sleeps for a fixed time: every wake-up comes from a state change.
class WaitEngine {
public:
    // WAIT_OBJECT_0 + i or WAIT_ABANDONED_0 + i (for a wait-all, i is the lowest abandoned mutex, else 0),
    // WAIT_OBJECT_0 + objects.size() when one of `descriptors` is ready (their revents are filled in, no object
    // is acquired), WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
    static DWORD Wait(std::span<const std::shared_ptr<KernelObject>> objects, WaitMode mode, DWORD timeoutMs,
                      std::span<pollfd> descriptors);
};

} // namespace os::kernel
