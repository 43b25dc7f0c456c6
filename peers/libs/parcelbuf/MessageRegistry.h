// MessageRegistry: the messages of the process that handles refer to, and the one lock over all messages.
#pragma once

#include "Message.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace parcelbuf {

// Handles carry a message's number; numbers are never reused, so a released or zeroed handle is refused
// instead of being followed. One lock guards every message and this table: messages are small and nest, and a
// single lock cannot be taken in two orders. Every member must be called with Lock() held.
class MessageRegistry {
public:
    static MessageRegistry& Instance();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_lock); }

    // Adds an owner to the message (numbering it when it has none) and returns its number.
    std::uint64_t AddOwner(const std::shared_ptr<Message>& message);
    std::shared_ptr<Message> Find(std::uint64_t id) const;
    // The message goes out of the table with its last owner (a parent may still hold it, unnumbered).
    bool Release(std::uint64_t id);

private:
    MessageRegistry() = default;

    struct Entry {
        std::shared_ptr<Message> message;
        int owners = 0;
    };

    std::mutex m_lock;
    std::unordered_map<std::uint64_t, Entry> m_messages;
    std::uint64_t m_nextId = 1;
};

} // namespace parcelbuf
