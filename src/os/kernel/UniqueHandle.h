// UniqueHandle: a move-only owner of one kernel object handle, closed with CloseHandle when the owner goes away.
#pragma once

#include "os/Win32Types.h"

#include <utility>

namespace os::kernel {

// Null and INVALID_HANDLE_VALUE both count as "no handle" (Windows functions return one or the other on
// failure) and are never closed.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    // Gives the handle up without closing it.
    HANDLE Release() { return std::exchange(m_handle, nullptr); }
    // Closes the handle held (if any) and takes `handle`.
    void Reset(HANDLE handle = nullptr);

private:
    HANDLE m_handle = nullptr;
};

} // namespace os::kernel
