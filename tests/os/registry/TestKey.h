// TestKey: an open registry key owned by a test, closed when the test is done with it, and small helpers for
// building value data the way callers do.
#pragma once

#include "os/registry/Registry.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace registrytest {

class TestKey {
public:
    TestKey() = default;
    explicit TestKey(HKEY key) : m_key(key) {}
    ~TestKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    TestKey(TestKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    TestKey& operator=(TestKey&& other) noexcept
    {
        std::swap(m_key, other.m_key);
        return *this;
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    HKEY get() const { return m_key; }
    HKEY* out() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

// The bytes of wide text as a caller hands them over, `text` taken whole (embed L'\0' for terminators).
inline std::vector<BYTE> WideBytes(std::wstring_view text)
{
    std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
    if (!text.empty())
        std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// The bytes of a terminated string, sized the Windows way: (wcslen + 1) * sizeof(wchar_t).
inline std::vector<BYTE> StringBytes(const std::wstring& text)
{
    return WideBytes(std::wstring_view(text.c_str(), text.size() + 1));
}

// Reads a value whole with the two-call protocol; the status of the second call.
inline LSTATUS ReadValue(HKEY key, LPCWSTR name, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    if (LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size); status != ERROR_SUCCESS)
        return status;
    data.assign(size, 0);
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    data.resize(size);
    return status;
}

} // namespace registrytest
