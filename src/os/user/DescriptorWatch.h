// DescriptorWatch: a file descriptor registered on the calling thread's message loop, whose callback runs
// on that thread when the descriptor is ready.
#pragma once

#include <functional>
#include <memory>

namespace os::user {

class ThreadQueue;

// Readiness is delivered through the registering thread's queue: when the thread's loop finds the
// descriptor ready, an entry takes its place behind the messages already posted, and the callback runs when
// a retrieval that removes messages (GetMessageW, PeekMessageW with PM_REMOVE, modal loops) reaches it -
// never inside PeekMessageW with PM_NOREMOVE, WaitMessage, MsgWaitForMultipleObjectsEx or the wait for a
// send's reply. While its entry waits or its callback runs the descriptor is not polled, so a callback that
// runs a nested message loop (a modal dialog) is not called again from inside it. Readiness is
// level-triggered: a callback that neither reads the descriptor nor ends the registration runs again later.
// The registration ends when the object is destroyed or reset; it must be created and ended on the
// registering thread (the callback may end its own registration). The descriptor stays the caller's.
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
