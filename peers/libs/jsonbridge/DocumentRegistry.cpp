/*
 * Maps numbers to shared JSON documents, each with a count of owning handles. Every method takes
 * the one mutex. The entry is removed when the count drops to zero, while shared pointers already
 * handed out by Find keep their document alive.
 */
#include "DocumentRegistry.h"

namespace jsonbridge {

DocumentRegistry& DocumentRegistry::Instance()
{
    // Never destroyed, so that handles released by other libraries' exit handlers still find it.
    static auto* instance = new DocumentRegistry;
    return *instance;
}

std::uint64_t DocumentRegistry::Create()
{
    auto document = std::make_shared<JsonDocument>();
    std::lock_guard<std::mutex> lock(m_lock);
    // Numbers start at 1, so a zeroed handle's value of 0 is never found.
    std::uint64_t id = m_nextId++;
    m_documents.emplace(id, Entry{std::move(document), 1});
    return id;
}

std::shared_ptr<JsonDocument> DocumentRegistry::Find(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_documents.find(id);
    return it == m_documents.end() ? nullptr : it->second.document;
}

bool DocumentRegistry::AddOwner(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_documents.find(id);
    if (it == m_documents.end())
        return false;
    ++it->second.owners;
    return true;
}

bool DocumentRegistry::ReleaseOwner(std::uint64_t id)
{
    // Declared before the guard and therefore destroyed after it, so the document's destructor
    // runs once the registry lock is released.
    std::shared_ptr<JsonDocument> last; // freed after the lock is let go
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_documents.find(id);
    if (it == m_documents.end())
        return false;
    // Only owning handles are counted here. Find's shared pointers keep the document alive
    // independently of this count.
    if (--it->second.owners == 0) {
        last = std::move(it->second.document);
        m_documents.erase(it);
    }
    return true;
}

} // namespace jsonbridge
