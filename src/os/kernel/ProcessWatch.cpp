#include "os/kernel/ProcessWatch.h"

#include "os/kernel/ProcessObject.h"

#include <cerrno>
#include <pthread.h>
#include <sys/epoll.h>
#include <system_error>
#include <thread>

namespace os::kernel {

ProcessWatch& ProcessWatch::Instance()
{
    // Never destroyed: the watch thread sleeps on it for as long as the process lives.
    static ProcessWatch* watch = new ProcessWatch;
    return *watch;
}

bool ProcessWatch::Watch(ProcessObject* process, int pidFd)
{
    if (pidFd < 0)
        return false;
    std::lock_guard lock(m_lock);
    if (!m_epoll.Valid()) {
        m_epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
        if (!m_epoll.Valid())
            return false;
    }
    std::uint64_t id = ++m_lastId;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, pidFd, &event) != 0)
        return false;
    m_entries.emplace(id, Entry{process, pidFd});
    if (!m_started) {
        try {
            std::thread(&ProcessWatch::Run, this).detach();
        } catch (const std::system_error&) {
            epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, pidFd, nullptr);
            m_entries.erase(id);
            return false;
        }
        m_started = true;
    }
    return true;
}

void ProcessWatch::Forget(const ProcessObject* process)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.object != process) {
            ++it;
            continue;
        }
        epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, it->second.fd, nullptr);
        it = m_entries.erase(it);
    }
}

void ProcessWatch::Run()
{
    pthread_setname_np(pthread_self(), "kernel-procwatch");
    epoll_event events[16];
    for (;;) {
        int count = epoll_wait(m_epoll.Get(), events, 16, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The objects are told under the lock: an object that is going away waits in Forget meanwhile, so it
        // is still whole while it is told.
        std::lock_guard lock(m_lock);
        for (int i = 0; i < count; ++i) {
            auto it = m_entries.find(events[i].data.u64);
            if (it == m_entries.end())
                continue; // forgotten after the event was reported
            // A pidfd stays readable once its process has ended: it is watched no longer.
            epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, it->second.fd, nullptr);
            it->second.object->MarkEnded();
            m_entries.erase(it);
        }
    }
}

} // namespace os::kernel
