/*
 * Holds one pidfd per watched process, keyed by pid and start time, and reports and drops the
 * entries whose process has ended.
 */
#include "CallerWatch.h"

#include "os/kernel/ProcessIdentity.h"

#include <poll.h>

namespace orsa {

bool CallerWatch::Watch(const Caller& caller)
{
    if (caller.startTime == 0)
        return false;
    std::pair<int, std::uint64_t> key{caller.pid, caller.startTime};
    // A process already watched keeps its one pidfd; a second Watch only confirms it.
    if (m_entries.count(key) != 0)
        return true;
    os::kernel::ProcessIdentity::Watch watch = os::kernel::ProcessIdentity::Open(caller.pid, caller.startTime);
    if (!watch.pidFd.Valid())
        return false;
    m_entries.emplace(key, Entry{caller, std::move(watch.pidFd)});
    return true;
}

std::vector<int> CallerWatch::Descriptors() const
{
    std::vector<int> fds;
    fds.reserve(m_entries.size());
    for (const auto& [key, entry] : m_entries)
        fds.push_back(entry.pidFd.Get());
    return fds;
}

std::vector<Caller> CallerWatch::Ended()
{
    std::vector<Caller> ended;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        pollfd entry{it->second.pidFd.Get(), POLLIN, 0};
        // A zero-timeout poll. Any nonzero result, whether readiness or an error, counts the
        // process as ended and drops its entry.
        if (poll(&entry, 1, 0) != 0) {
            ended.push_back(it->second.caller);
            it = m_entries.erase(it);
            continue;
        }
        ++it;
    }
    return ended;
}

} // namespace orsa
