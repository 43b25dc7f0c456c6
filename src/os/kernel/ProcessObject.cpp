/*
 * Represents a process as a waitable kernel object built on a pidfd. A child started here uses its
 * ChildProcess's pidfd, another process gets one from pidfd_open, and this process shares one
 * object for its whole life. A registry maps child pids to weak references, so Open returns the
 * object that can reap the child. The registry also holds children whose last object went away
 * while they ran, until ReapStrays collects them. A wait registers on the object and asks
 * ProcessWatch once to report the end, and polls the pidfd until that watch is in place.
 */
#include "os/kernel/ProcessObject.h"

#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/ProcessWatch.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <map>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace os::kernel {

namespace {

// Children started here, by pid, so that OpenProcess on one of them finds the object that can reap it.
struct ChildRegistry {
    std::mutex lock;
    // Weak, so the registry never keeps an object alive; expired entries linger until Open or the
    // destructor drops them.
    std::map<int, std::weak_ptr<ProcessObject>> children;
    std::vector<ChildProcess> strays; // handles closed while they ran; reaped later
};

ChildRegistry& Registry()
{
    // Never freed, so a destructor running during static teardown can still use it.
    static ChildRegistry* registry = new ChildRegistry;
    return *registry;
}

bool Readable(int fd)
{
    if (fd < 0)
        return false;
    // A zero time-out makes this a check, not a wait; a pidfd turns readable once its process
    // ends, and -1 reads as not ended.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

} // namespace

std::shared_ptr<ProcessObject> ProcessObject::Self()
{
    static std::shared_ptr<ProcessObject>* self = [] {
        auto* object = new std::shared_ptr<ProcessObject>(new ProcessObject);
        (*object)->m_pid = getpid();
        (*object)->m_pidFd.Reset(static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)));
        return object;
    }();
    return *self;
}

std::shared_ptr<ProcessObject> ProcessObject::ForChild(ChildProcess child)
{
    std::shared_ptr<ProcessObject> object(new ProcessObject);
    object->m_pid = child.Pid();
    object->m_child.emplace(std::move(child));
    ChildRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    registry.children[object->m_pid] = object;
    return object;
}

std::shared_ptr<ProcessObject> ProcessObject::Open(DWORD pid, DWORD& error)
{
    // Ids above INT_MAX would turn negative as an int, so they are refused like 0.
    if (pid == 0 || pid > static_cast<DWORD>(INT_MAX)) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (static_cast<int>(pid) == getpid())
        return Self();
    {
        ChildRegistry& registry = Registry();
        std::lock_guard lock(registry.lock);
        auto it = registry.children.find(static_cast<int>(pid));
        if (it != registry.children.end()) {
            // An expired child entry is dropped, and the pid then opens as a plain process whose
            // exit code cannot be read.
            if (auto child = it->second.lock())
                return child;
            registry.children.erase(it);
        }
    }
    int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<int>(pid), 0));
    if (fd < 0) {
        error = errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(errno);
        return nullptr;
    }
    std::shared_ptr<ProcessObject> object(new ProcessObject);
    object->m_pid = static_cast<int>(pid);
    object->m_pidFd.Reset(fd);
    return object;
}

void ProcessObject::ReapStrays()
{
    ChildRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    // Wait(0) never blocks, and an entry leaves the list once its child is reaped.
    std::erase_if(registry.strays, [](ChildProcess& child) { return child.Wait(0); });
}

ProcessObject::~ProcessObject()
{
    // Only a Watched object has an entry; Forget returns before MarkEnded could touch a dying
    // object.
    if (m_watch.load(std::memory_order_acquire) == Watch::Watched)
        ProcessWatch::Instance().Forget(this);
    if (!m_child)
        return;
    ChildRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    auto it = registry.children.find(m_pid);
    // Erased only when expired, so a newer live object for a reused pid keeps its entry.
    if (it != registry.children.end() && it->second.expired())
        registry.children.erase(it);
    // A running child moves to the strays for ReapStrays; an ended one was just reaped here.
    if (!m_child->Wait(0))
        registry.strays.push_back(std::move(*m_child));
}

int ProcessObject::PidFd() const
{
    return m_child ? m_child->PidFd() : m_pidFd.Get();
}

bool ProcessObject::Ended()
{
    return m_endSeen.load(std::memory_order_acquire) || Readable(PidFd());
}

void ProcessObject::BeginWait(WaitSlot& slot)
{
    m_waiters.Add(slot.waiter);
    slot.registered = true;
    Watch expected = Watch::NotAsked;
    // Only the first wait sets up the watch; until the state is Watched, waits keep polling the
    // pidfd through ReadyLocked and WakeDescriptor.
    if (m_watch.compare_exchange_strong(expected, Watch::Starting, std::memory_order_acq_rel)) {
        bool watched = ProcessWatch::Instance().Watch(this, PidFd());
        m_watch.store(watched ? Watch::Watched : Watch::Unavailable, std::memory_order_release);
    }
}

void ProcessObject::EndWait(WaitSlot& slot)
{
    m_waiters.Remove(slot.waiter);
}

bool ProcessObject::ReadyLocked(const WaitSlot& slot, WaitMode)
{
    if (m_endSeen.load(std::memory_order_acquire))
        return true;
    // A registered waiter of a watched process is poked when the mark is set, so it need not ask the pidfd.
    if (slot.registered && m_watch.load(std::memory_order_acquire) == Watch::Watched)
        return false;
    return Readable(PidFd());
}

int ProcessObject::WakeDescriptor(WaitSlot&)
{
    // -1 lets a watched wait sleep on its waiter alone.
    return m_watch.load(std::memory_order_acquire) == Watch::Watched ? -1 : PidFd();
}

void ProcessObject::MarkEnded()
{
    // The mark is set before the poke, so a poked waiter that rechecks ReadyLocked sees the end.
    m_endSeen.store(true, std::memory_order_release);
    m_waiters.PokeAll();
}

bool ProcessObject::ExitCode(DWORD& code)
{
    std::lock_guard lock(m_lock);
    // For another process, an ended one reports false, because its code cannot be known.
    if (!m_child) {
        if (!Readable(m_pidFd.Get())) {
            code = kStillActive;
            return true;
        }
        return false;
    }
    if (!m_child->Wait(0)) {
        code = kStillActive;
        return true;
    }
    int status = m_child->Status();
    // Example: SIGKILL after Terminate(5) gives 5, SIGKILL from elsewhere 137, SIGTERM 143, and
    // any other status 0.
    if (WIFEXITED(status))
        code = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status) && m_terminated && WTERMSIG(status) == SIGKILL)
        code = m_terminateCode;
    else if (WIFSIGNALED(status))
        code = 128 + static_cast<DWORD>(WTERMSIG(status));
    else
        code = 0;
    return true;
}

DWORD ProcessObject::Terminate(DWORD exitCode)
{
    // _exit skips atexit handlers and static destructors.
    if (m_pid == getpid())
        _exit(static_cast<int>(exitCode));
    std::lock_guard lock(m_lock);
    // A process that has ended cannot be terminated; Windows answers that with access denied too.
    if (Readable(PidFd()))
        return ERROR_ACCESS_DENIED;
    // Sent through the pidfd, the signal cannot reach a later process with the same pid; ESRCH
    // means the process ended after the check.
    if (syscall(SYS_pidfd_send_signal, PidFd(), SIGKILL, nullptr, 0) != 0)
        return errno == ESRCH ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno);
    // Only the first successful Terminate fixes the reported code.
    if (!m_terminated) {
        m_terminated = true;
        m_terminateCode = exitCode;
    }
    return 0;
}

KernelObject::GenericMapping ProcessObject::Mapping() const
{
    constexpr DWORD kTerminate = 0x0001;
    constexpr DWORD kVmRead = 0x0010;
    constexpr DWORD kQueryInformation = 0x0400;
    constexpr DWORD kQueryLimited = 0x1000;
    return {STANDARD_RIGHTS_READ | kVmRead | kQueryInformation | kQueryLimited,
            STANDARD_RIGHTS_WRITE | kTerminate, STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE | kQueryLimited, kAllAccess};
}

} // namespace os::kernel
