// DescriptorWatch: a file descriptor registered on the calling thread's message loop, whose callback runs
// on that thread when the descriptor is ready.
#pragma once

#include <functional>
#include <memory>

namespace os::user {

class ThreadQueue;

// The callback runs on the registering thread while that thread waits in this layer's loops (GetMessageW,
// PeekMessageW, WaitMessage, modal loops), never while it waits for the reply to a send. Readiness is
// level-triggered: a callback that neither reads the descriptor nor ends the registration runs again on the
// next wait. The registration ends when the object is destroyed or reset; it must be created and ended on
// the registering thread (the callback may end its own registration). The descriptor stays the caller's.
class DescriptorWatch {
public:
    DescriptorWatch() = default;
    ~DescriptorWatch();
    DescriptorWatch(DescriptorWatch&& other) noexcept;
    DescriptorWatch& operator=(DescriptorWatch&& other) noexcept;
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    // `events` are poll(2) events (POLLIN, POLLOUT ...). An invalid object is returned when the descriptor
    // is negative, the callback empty, or the thread is ending.
    static DescriptorWatch Register(int fd, short events, std::function<void(short revents)> callback);

    bool Valid() const { return m_queue != nullptr; }
    void Reset();

private:
    std::shared_ptr<ThreadQueue> m_queue;
    const void* m_entry = nullptr;
};

} // namespace os::user
