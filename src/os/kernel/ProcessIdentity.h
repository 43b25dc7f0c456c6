// ProcessIdentity: tells whether a process recorded as (pid, start time) is still the same running process,
// and opens a pidfd to watch it end.
#pragma once

#include "os/kernel/UniqueFd.h"

#include <cstdint>

namespace os::kernel {

class ProcessIdentity {
public:
    // The start time of a process in clock ticks since boot (from /proc), 0 when it cannot be read. Together
    // with the pid it tells a process from a later one that got the same pid.
    static std::uint64_t StartTimeOf(int pid);
    static std::uint64_t SelfStartTime();

    struct Watch {
        UniqueFd pidFd; // readable once the process has ended
        bool ended = false;
    };
    // A pidfd for the process when it still runs; `ended` when it has ended (or its pid now names another
    // process). Neither when the pidfd cannot be made for another reason (descriptors exhausted).
    static Watch Open(int pid, std::uint64_t startTime);
    static bool IsAlive(int pid, std::uint64_t startTime);
};

} // namespace os::kernel
