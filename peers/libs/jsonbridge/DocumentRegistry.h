// DocumentRegistry: the JSON values of the process, by the number their handles carry.
#pragma once

#include "JsonDocument.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace jsonbridge {

// A value lives while an owning handle of it exists. Numbers are never reused, so a released handle, a zeroed
// one or one that was never made is recognised as unknown instead of being followed. A call in progress keeps
// the document alive through its shared pointer even when another thread releases the last owner meanwhile.
class DocumentRegistry {
public:
    static DocumentRegistry& Instance();

    // A new null value with one owner.
    std::uint64_t Create();
    std::shared_ptr<JsonDocument> Find(std::uint64_t id);
    bool AddOwner(std::uint64_t id);
    bool ReleaseOwner(std::uint64_t id);

private:
    DocumentRegistry() = default;

    struct Entry {
        std::shared_ptr<JsonDocument> document;
        int owners = 0;
    };

    std::mutex m_lock;
    std::unordered_map<std::uint64_t, Entry> m_documents;
    std::uint64_t m_nextId = 1;
};

} // namespace jsonbridge
