#include "os/kernel/ChangeBridge.h"

#include "os/kernel/SyncObject.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace os::kernel {

namespace {

void WakePrivate(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

ChangeBridge& ChangeBridge::Instance()
{
    static ChangeBridge* bridge = new ChangeBridge;
    return *bridge;
}

void ChangeBridge::Watch(const std::shared_ptr<SyncObject>& object)
{
    const NamedObjectFile* file = object->File();
    Entry entry{object, file->Mapping(), &object->Generation(), 0};
    entry.lastSeen = entry.word->load(std::memory_order_acquire);

    std::lock_guard lock(m_lock);
    Worker* chosen = nullptr;
    for (Worker* worker : m_workers) {
        std::lock_guard workerLock(worker->lock);
        // Entries of objects that have gone are dropped by the worker's next pass; count only live ones.
        std::size_t live = 0;
        for (const Entry& e : worker->entries)
            live += e.object.expired() ? 0 : 1;
        if (live < kEntriesPerWorker) {
            chosen = worker;
            break;
        }
    }
    bool start = false;
    if (!chosen) {
        chosen = new Worker;
        m_workers.push_back(chosen);
        start = true;
    }
    {
        std::lock_guard workerLock(chosen->lock);
        // Make room at once if the worker is full of entries that only wait to be dropped.
        std::erase_if(chosen->entries, [](const Entry& e) { return e.object.expired(); });
        chosen->entries.push_back(std::move(entry));
    }
    chosen->control.fetch_add(1, std::memory_order_release);
    WakePrivate(chosen->control);
    if (start)
        std::thread(&ChangeBridge::Run, chosen).detach();
}

void ChangeBridge::Run(Worker* worker)
{
    pthread_setname_np(pthread_self(), "kernel-bridge");
    std::vector<futex_waitv> words;
    std::vector<std::shared_ptr<SharedMapping>> mappings;
    std::vector<std::shared_ptr<SyncObject>> changed;
    std::uint32_t controlSeen = worker->control.load(std::memory_order_acquire);
    for (;;) {
        words.clear();
        mappings.clear();
        {
            std::lock_guard lock(worker->lock);
            std::erase_if(worker->entries, [](const Entry& e) { return e.object.expired(); });
            words.push_back({controlSeen, reinterpret_cast<std::uintptr_t>(&worker->control),
                             FUTEX_32 | FUTEX_PRIVATE_FLAG, 0});
            for (const Entry& e : worker->entries) {
                words.push_back({e.lastSeen, reinterpret_cast<std::uintptr_t>(e.word), FUTEX_32, 0});
                mappings.push_back(e.mapping);
            }
        }
        // Returns when a word is woken, or at once (EAGAIN) when one already differs from the value given.
        syscall(SYS_futex_waitv, words.data(), static_cast<unsigned>(words.size()), 0u, nullptr, CLOCK_MONOTONIC);

        changed.clear();
        {
            std::lock_guard lock(worker->lock);
            controlSeen = worker->control.load(std::memory_order_acquire);
            for (Entry& e : worker->entries) {
                std::uint32_t now = e.word->load(std::memory_order_acquire);
                if (now == e.lastSeen)
                    continue;
                e.lastSeen = now;
                if (std::shared_ptr<SyncObject> object = e.object.lock())
                    changed.push_back(std::move(object));
            }
        }
        for (const auto& object : changed)
            object->PokeLocalWaiters();
        changed.clear(); // an object whose last reference this was is destroyed here, outside the lock
    }
}

} // namespace os::kernel
