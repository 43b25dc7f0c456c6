// NamedObjectFile: this process's view of the file that backs one named event or mutex: the descriptor that
// carries the holder lock and the state lock, and the shared mapping of the object's state.
#pragma once

#include "os/kernel/SyncState.h"
#include "os/kernel/UniqueFd.h"

#include <filesystem>
#include <memory>
#include <string>

namespace os::kernel {

// The mapped state outlives the descriptor's holder lock: a wait in progress or the owning thread of a mutex
// may still use it after the last handle of this process has been closed.
class SharedMapping {
public:
    SharedMapping(void* address, std::size_t size) : m_address(address), m_size(size) {}
    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    SyncState* State() const { return static_cast<SyncState*>(m_address); }

private:
    void* m_address;
    std::size_t m_size;
};

class NamedObjectFile {
public:
    NamedObjectFile(std::filesystem::path path, std::string key, UniqueFd fd, std::shared_ptr<SharedMapping> mapping)
        : m_path(std::move(path)), m_key(std::move(key)), m_fd(std::move(fd)), m_mapping(std::move(mapping))
    {
    }

    static constexpr std::size_t kSize = 4096;

    const std::filesystem::path& Path() const { return m_path; }
    // Identifies the object in every process of the host root (scope folder and file name).
    const std::string& Key() const { return m_key; }
    int Descriptor() const { return m_fd.Get(); }
    SyncState* State() const { return m_mapping->State(); }
    const std::shared_ptr<SharedMapping>& Mapping() const { return m_mapping; }

    // The state lock between processes: an open-file-description lock on the file's first byte, which the
    // kernel drops if the process dies holding it. Threads of one process must be serialised by the caller.
    void LockState();
    void UnlockState();

private:
    std::filesystem::path m_path;
    std::string m_key;
    UniqueFd m_fd;
    std::shared_ptr<SharedMapping> m_mapping;
};

} // namespace os::kernel
