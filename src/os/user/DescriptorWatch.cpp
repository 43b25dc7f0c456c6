/*
 * Owns one readiness registration on a thread's queue. Register builds a ThreadQueue::Watch entry,
 * adds it with AddWatch, and keeps the queue along with a raw pointer to the entry. Reset, the
 * destructor and move-assignment remove it with RemoveWatch. A move hands both over and leaves the
 * source empty, so each entry is removed once.
 */
#include "os/user/DescriptorWatch.h"

#include <utility>

#include "os/user/UserState.h"

namespace os::user {

DescriptorWatch::~DescriptorWatch()
{
    Reset();
}

DescriptorWatch::DescriptorWatch(DescriptorWatch&& other) noexcept
    : m_queue(std::move(other.m_queue)), m_entry(std::exchange(other.m_entry, nullptr))
{
}

DescriptorWatch& DescriptorWatch::operator=(DescriptorWatch&& other) noexcept
{
    if (this != &other) {
        // The old registration ends before this object takes over the other's, and self-assignment
        // is skipped so a registration is not removed from under itself.
        Reset();
        m_queue = std::move(other.m_queue);
        m_entry = std::exchange(other.m_entry, nullptr);
    }
    return *this;
}

DescriptorWatch DescriptorWatch::Register(int fd, short events, std::function<void(short revents)> callback)
{
    DescriptorWatch watch;
    // Bad input yields an empty object, for which Valid() is false.
    if (fd < 0 || !callback)
        return watch;
    std::shared_ptr<ThreadQueue> queue = UserState::CurrentQueue();
    if (!queue)
        return watch;
    auto entry = std::make_shared<ThreadQueue::Watch>();
    entry->fd = fd;
    entry->events = events;
    entry->callback = std::move(callback);
    queue->AddWatch(entry);
    watch.m_queue = std::move(queue);
    watch.m_entry = entry.get();
    return watch;
}

void DescriptorWatch::Reset()
{
    if (!m_queue)
        return;
    m_queue->RemoveWatch(static_cast<const ThreadQueue::Watch*>(m_entry));
    m_queue.reset();
    m_entry = nullptr;
}

} // namespace os::user
