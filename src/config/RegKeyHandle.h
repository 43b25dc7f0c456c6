// RegKeyHandle: a move-only owner of one open registry key handle.
#pragma once

#include "os/registry/Registry.h"

#include <utility>

// The key is closed by the destructor unless Close() was called, which lets the caller see a failure to close.
class CRegKeyHandle {
public:
    CRegKeyHandle() = default;
    explicit CRegKeyHandle(HKEY hKey) : m_hKey(hKey) {}
    ~CRegKeyHandle() { (void)Close(); } // nothing is left to do about a failure here
    CRegKeyHandle(CRegKeyHandle&& other) noexcept : m_hKey(std::exchange(other.m_hKey, nullptr)) {}
    CRegKeyHandle& operator=(CRegKeyHandle&& other) noexcept
    {
        if (this != &other) {
            (void)Close();
            m_hKey = std::exchange(other.m_hKey, nullptr);
        }
        return *this;
    }
    CRegKeyHandle(const CRegKeyHandle&) = delete;
    CRegKeyHandle& operator=(const CRegKeyHandle&) = delete;

    HKEY Get() const { return m_hKey; }
    // For the open and create calls to fill; the handle must be empty.
    HKEY* Out() { return &m_hKey; }

    // Closes the key and forgets it whatever the result, which is returned.
    LSTATUS Close()
    {
        if (!m_hKey)
            return ERROR_SUCCESS;
        return RegCloseKey(std::exchange(m_hKey, nullptr));
    }

private:
    HKEY m_hKey = nullptr;
};
