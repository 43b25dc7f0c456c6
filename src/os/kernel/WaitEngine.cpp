#include "os/kernel/WaitEngine.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Waiter.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>

namespace os::kernel {

namespace {

class Deadline {
public:
    explicit Deadline(DWORD timeoutMs) : m_infinite(timeoutMs == INFINITE)
    {
        clock_gettime(CLOCK_MONOTONIC, &m_end);
        m_end.tv_sec += timeoutMs / 1000;
        m_end.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (m_end.tv_nsec >= 1000000000L) {
            m_end.tv_sec += 1;
            m_end.tv_nsec -= 1000000000L;
        }
    }

    // Null for no limit; else the time left, which is zero once the deadline has passed.
    const timespec* Remaining()
    {
        if (m_infinite)
            return nullptr;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        m_left.tv_sec = m_end.tv_sec - now.tv_sec;
        m_left.tv_nsec = m_end.tv_nsec - now.tv_nsec;
        if (m_left.tv_nsec < 0) {
            m_left.tv_sec -= 1;
            m_left.tv_nsec += 1000000000L;
        }
        if (m_left.tv_sec < 0)
            m_left = {0, 0};
        return &m_left;
    }

    static bool Expired(const timespec* left) { return left && left->tv_sec == 0 && left->tv_nsec == 0; }

private:
    bool m_infinite;
    timespec m_end{};
    timespec m_left{};
};

class WaitRun {
public:
    WaitRun(std::span<const std::shared_ptr<KernelObject>> objects, WaitMode mode)
        : m_objects(objects), m_mode(mode), m_slots(objects.size())
    {
        Waiter* waiter = &Waiter::Current();
        for (WaitSlot& slot : m_slots)
            slot.waiter = waiter;
        if (mode == WaitMode::All) {
            m_order.resize(objects.size());
            std::vector<std::string> keys;
            for (std::size_t i = 0; i < objects.size(); ++i) {
                m_order[i] = i;
                keys.push_back(objects[i]->LockOrderKey());
            }
            std::sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        }
    }

    ~WaitRun()
    {
        if (m_registered) {
            for (std::size_t i = 0; i < m_objects.size(); ++i)
                m_objects[i]->EndWait(m_slots[i]);
        }
    }

    void Register()
    {
        for (std::size_t i = 0; i < m_objects.size(); ++i)
            m_objects[i]->BeginWait(m_slots[i]);
        m_registered = true;
    }

    std::optional<DWORD> Check() { return m_mode == WaitMode::Any ? CheckAny() : CheckAll(); }

    // Adds the objects' own descriptors to `fds`; false when an object asks to be checked again at once.
    // A wait-all leaves out objects that are ready already: their descriptors (the pidfd of an ended process)
    // stay readable and would turn the sleep into a spin while the other objects are not ready.
    bool AddDescriptors(std::vector<pollfd>& fds)
    {
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            KernelObject& object = *m_objects[i];
            if (m_mode == WaitMode::All) {
                object.LockState();
                bool ready = object.ReadyLocked(m_slots[i], WaitMode::All);
                object.UnlockState();
                if (ready)
                    continue;
            }
            int fd = object.WakeDescriptor(m_slots[i]);
            if (fd == kCheckAgain && m_mode == WaitMode::Any)
                return false;
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        }
        return true;
    }

private:
    std::optional<DWORD> CheckAny()
    {
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            KernelObject& object = *m_objects[i];
            object.LockState();
            bool ready = object.ReadyLocked(m_slots[i], WaitMode::Any);
            bool abandoned = ready && object.AcquireLocked(m_slots[i]);
            object.UnlockState();
            if (ready)
                return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
        }
        return std::nullopt;
    }

    std::optional<DWORD> CheckAll()
    {
        for (std::size_t i : m_order)
            m_objects[i]->LockState();
        bool ready = std::all_of(m_order.begin(), m_order.end(),
                                 [&](std::size_t i) { return m_objects[i]->ReadyLocked(m_slots[i], WaitMode::All); });
        std::optional<std::size_t> firstAbandoned;
        if (ready) {
            for (std::size_t i = 0; i < m_objects.size(); ++i) {
                if (m_objects[i]->AcquireLocked(m_slots[i]) && !firstAbandoned)
                    firstAbandoned = i;
            }
        }
        for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
            m_objects[*it]->UnlockState();
        if (!ready)
            return std::nullopt;
        return firstAbandoned ? static_cast<DWORD>(WAIT_ABANDONED_0 + *firstAbandoned) : WAIT_OBJECT_0;
    }

    std::span<const std::shared_ptr<KernelObject>> m_objects;
    WaitMode m_mode;
    std::vector<WaitSlot> m_slots;
    std::vector<std::size_t> m_order;
    bool m_registered = false;
};

bool AnyReady(std::span<pollfd> descriptors)
{
    return std::any_of(descriptors.begin(), descriptors.end(), [](const pollfd& p) { return p.revents != 0; });
}

} // namespace

DWORD WaitEngine::Wait(std::span<const std::shared_ptr<KernelObject>> objects, WaitMode mode, DWORD timeoutMs,
                       std::span<pollfd> descriptors)
{
    Deadline deadline(timeoutMs);
    WaitRun run(objects, mode);
    const DWORD descriptorResult = static_cast<DWORD>(WAIT_OBJECT_0 + objects.size());
    for (pollfd& p : descriptors)
        p.revents = 0;

    if (timeoutMs == 0) {
        if (std::optional<DWORD> result = run.Check())
            return *result;
        if (!descriptors.empty() && poll(descriptors.data(), descriptors.size(), 0) > 0)
            return descriptorResult;
        return WAIT_TIMEOUT;
    }

    // Registered before the first look, so one look serves both purposes: an object that is ready already is
    // taken at once, and one that becomes ready after it wakes the sleep below. (Looking before registering
    // too would cost every timed wait a second look, a system call for an object known by its descriptor.)
    run.Register();
    Waiter& waiter = Waiter::Current();
    std::vector<pollfd> fds;
    for (;;) {
        if (std::optional<DWORD> result = run.Check())
            return *result;
        if (AnyReady(descriptors))
            return descriptorResult;
        fds.clear();
        fds.push_back({waiter.Descriptor(), POLLIN, 0});
        if (!run.AddDescriptors(fds))
            continue;
        std::size_t firstCaller = fds.size();
        for (const pollfd& p : descriptors)
            fds.push_back({p.fd, p.events, 0});
        const timespec* left = deadline.Remaining();
        if (Deadline::Expired(left))
            return WAIT_TIMEOUT;
        int rc = ppoll(fds.data(), fds.size(), left, nullptr);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno();
            return WAIT_FAILED;
        }
        if (rc == 0)
            return WAIT_TIMEOUT;
        if (fds[0].revents)
            waiter.Drain();
        // Descriptors answer only after the objects had their chance, at the top of the loop.
        for (std::size_t j = 0; j < descriptors.size(); ++j)
            descriptors[j].revents = fds[firstCaller + j].revents;
    }
}

} // namespace os::kernel
