// CallerWatch: watches the processes for which the service keeps something (registrations, exclusions), so
// that what a process left behind is dropped as soon as it ends, however it ended.
#pragma once

#include "Caller.h"

#include "os/kernel/UniqueFd.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace orsa {

// One pidfd per watched process (pid and start time, so a later process under the same pid is never taken for
// it). Kept by the service's one thread.
class CallerWatch {
public:
    // Watches the caller's process. False when it has already ended (or cannot be watched): then nothing may
    // be kept for it.
    bool Watch(const Caller& caller);
    // The descriptors to wait on; one becomes readable when its process ends.
    std::vector<int> Descriptors() const;
    // The processes among those watched that have ended since the last call; they are no longer watched.
    std::vector<Caller> Ended();

private:
    struct Entry {
        Caller caller;
        os::kernel::UniqueFd pidFd;
    };
    std::map<std::pair<int, std::uint64_t>, Entry> m_entries; // by pid and start time
};

} // namespace orsa
