#include "os/kernel/SyncObject.h"

#include "os/kernel/ChangeBridge.h"
#include "os/kernel/NamedObjectDirectory.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os::kernel {

SyncObject::SyncObject(SyncKind kind, std::unique_ptr<NamedObjectFile> file)
    : m_kind(kind), m_file(std::move(file)), m_state(m_file ? m_file->State() : &m_localState)
{
    m_localState.kind = kind;
}

SyncObject::~SyncObject() = default;

void SyncObject::LockState()
{
    m_lock.lock();
    if (m_file)
        m_file->LockState();
}

void SyncObject::UnlockState()
{
    if (m_file)
        m_file->UnlockState();
    m_lock.unlock();
}

void SyncObject::BeginWait(WaitSlot& slot)
{
    m_waiters.Add(slot.waiter);
    if (m_file && !m_bridged.exchange(true))
        ChangeBridge::Instance().Watch(std::static_pointer_cast<SyncObject>(shared_from_this()));
    LockState();
    slot.setsAtStart = m_state->sets;
    slot.registered = true;
    UnlockState();
}

void SyncObject::EndWait(WaitSlot& slot)
{
    m_waiters.Remove(slot.waiter);
}

std::string SyncObject::LockOrderKey() const
{
    if (!m_file)
        return KernelObject::LockOrderKey();
    // Scope folder and file name: the same in every process, however the host root is spelt.
    const std::filesystem::path& path = m_file->Path();
    return path.parent_path().filename().string() + "/" + path.filename().string();
}

void SyncObject::WakeWaiters()
{
    if (m_file) {
        // A shared (not private) futex: the word lives in a file mapping that other processes share.
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_state->generation), FUTEX_WAKE, INT_MAX, nullptr,
                nullptr, 0);
    }
    m_waiters.PokeAll();
}

void SyncObject::OnLastHandleClosed()
{
    if (m_file)
        NamedObjectDirectory::Close(*this);
}

} // namespace os::kernel
