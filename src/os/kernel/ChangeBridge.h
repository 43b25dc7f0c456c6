// ChangeBridge: carries changes of named objects made by other processes to the waiters of this process.
//
// Waiters sleep in poll on their own eventfd (so that a wait can include pidfds and the GUI's descriptors),
// but another process cannot write to that eventfd. It changes the object's generation word in the shared
// mapping and wakes it as a futex instead. A bridge thread of this process sleeps in futex_waitv on the
// generation words of the named objects its threads have waited on (up to 127 per bridge thread; more
// threads are started as needed) plus a private control word; when a word moves it pokes that object's local
// waiters, which then check the object's state again.
//
// No change is lost: an object is added with the generation read at that moment, before the waiter first
// checks the object's state. A change before that read is visible to that check; a change after it makes the
// word differ from what the bridge waits for, so futex_waitv returns at once or is woken.
#pragma once

#include "os/kernel/NamedObjectFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace os::kernel {

class SyncObject;

class ChangeBridge {
public:
    static ChangeBridge& Instance();

    // Watches the object from now on, for as long as it lives.
    void Watch(const std::shared_ptr<SyncObject>& object);

private:
    struct Entry {
        std::weak_ptr<SyncObject> object;
        std::shared_ptr<SharedMapping> mapping; // keeps the watched word mapped while the bridge sleeps on it
        std::atomic<std::uint32_t>* word;
        std::uint32_t lastSeen;
    };
    struct Worker {
        std::mutex lock;
        std::vector<Entry> entries;
        std::atomic<std::uint32_t> control{0};
    };
    static constexpr std::size_t kEntriesPerWorker = 127; // futex_waitv takes 128 words, one is the control

    ChangeBridge() = default;
    static void Run(Worker* worker);

    std::mutex m_lock;
    std::vector<Worker*> m_workers; // never freed: a worker lives as long as the process
};

} // namespace os::kernel
