/*
 * Keeps the process-wide table from handle numbers to messages, with an owner count for each. The
 * first owner numbers a message, and the last release removes it from the table and zeroes its
 * number.
 */
#include "MessageRegistry.h"

namespace parcelbuf {

MessageRegistry& MessageRegistry::Instance()
{
    static auto* instance = new MessageRegistry; // never destroyed: handles may be released during exit
    return *instance;
}

std::uint64_t MessageRegistry::AddOwner(const std::shared_ptr<Message>& message)
{
    if (message->registeredId == 0) {
        // m_nextId only grows, so a message that is registered again after a full release gets a
        // new number.
        message->registeredId = m_nextId++;
        m_messages.emplace(message->registeredId, Entry{message, 0});
    }
    ++m_messages.at(message->registeredId).owners;
    return message->registeredId;
}

std::shared_ptr<Message> MessageRegistry::Find(std::uint64_t id) const
{
    auto it = m_messages.find(id);
    return it == m_messages.end() ? nullptr : it->second.message;
}

bool MessageRegistry::Release(std::uint64_t id)
{
    auto it = m_messages.find(id);
    if (it == m_messages.end())
        return false;
    if (--it->second.owners == 0) {
        it->second.message->registeredId = 0;
        m_messages.erase(it);
    }
    return true;
}

} // namespace parcelbuf
