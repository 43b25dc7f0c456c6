/*
 * Swaps in the new handle first, then closes the old one unless it is the same.
 */
#include "os/kernel/UniqueHandle.h"

#include "os/kernel/Handle.h"

namespace os::kernel {

void UniqueHandle::Reset(HANDLE handle)
{
    HANDLE old = std::exchange(m_handle, handle);
    if (old && old != INVALID_HANDLE_VALUE && old != handle)
        ::CloseHandle(old);
}

} // namespace os::kernel
