// ConfigManagerFixture: a fresh host root and a debug log of the test's own, with helpers to look into both.
#pragma once

#include "os/registry/Registry.h"
#include "support/HostRootFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace configtest {

inline constexpr const wchar_t* kCorvane = L"Software\\Norvale\\Corvane";

// An open key of the test's, closed when the test is done with it.
class RawKey {
public:
    RawKey() = default;
    ~RawKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RawKey(const RawKey&) = delete;
    RawKey& operator=(const RawKey&) = delete;
    HKEY get() const { return m_key; }
    HKEY* out() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

// The bytes of wide text as callers hand it over, `text` taken whole (embed L'\0' for terminators).
inline std::vector<BYTE> WideBytes(std::wstring_view text)
{
    std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
    if (!text.empty())
        std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

struct RawValue {
    LSTATUS status = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Reads HKEY_LOCAL_MACHINE `path` `name` straight from the registry.
inline RawValue ReadRaw(const std::wstring& path, const std::wstring& name)
{
    RawValue value;
    RawKey key;
    if ((value.status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.out())) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if ((value.status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &value.type, nullptr, &size)) !=
        ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    value.status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &value.type, value.data.data(), &size);
    value.data.resize(size);
    return value;
}

inline LSTATUS WriteRaw(const std::wstring& path, const std::wstring& name, DWORD type, const std::vector<BYTE>& data)
{
    RawKey key;
    if (LSTATUS status = RegCreateKeyW(HKEY_LOCAL_MACHINE, path.c_str(), key.out()); status != ERROR_SUCCESS)
        return status;
    static const BYTE kNone = 0;
    return RegSetValueExW(key.get(), name.c_str(), 0, type, data.empty() ? &kNone : data.data(),
                          static_cast<DWORD>(data.size()));
}

inline bool KeyExists(const std::wstring& path)
{
    RawKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

// Every test runs in a host root of its own and logs "utilConfiguration" records from level 2 into a folder of
// its own.
class ConfigManagerFixture : public testsupport::HostRootFixture {
protected:
    void SetUp() override
    {
        HostRootFixture::SetUp();
        m_log = std::make_unique<testsupport::LogCapture>(m_logFolder.path(), "utilConfiguration=2");
        ASSERT_TRUE(m_log->Ready()) << "tracekit.so could not be loaded";
    }
    void TearDown() override
    {
        m_log.reset();
        HostRootFixture::TearDown();
    }

    // How many records have been written so far; pass it to RecordsSince to see what a call logged.
    size_t Mark() const { return m_log->Records().size(); }
    std::vector<testsupport::LogCapture::Record> RecordsSince(size_t mark) const
    {
        auto records = m_log->Records();
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(mark, records.size())));
        return records;
    }
    // The records since `mark` at level 3 and above: what a call reported as going wrong.
    std::vector<testsupport::LogCapture::Record> ComplaintsSince(size_t mark) const
    {
        std::vector<testsupport::LogCapture::Record> complaints;
        for (auto& record : RecordsSince(mark)) {
            if (record.level >= 3)
                complaints.push_back(std::move(record));
        }
        return complaints;
    }
    bool Logged(const std::string& part) const { return m_log->Contains(part); }

private:
    testsupport::TempDir m_logFolder;
    std::unique_ptr<testsupport::LogCapture> m_log;
};

} // namespace configtest
