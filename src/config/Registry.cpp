#include "config/Registry.h"

#include "os/kernel/LastError.h"

#include <memory>
#include <new>
#include <vector>

namespace UtilNvCommon {

namespace {

[[noreturn]] void Throw(int line, DWORD error)
{
    throw new Registry::Exception(line, __FILE__, error);
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

} // namespace

Registry::~Registry()
{
    if (!m_hKey)
        return;
    // Close reports its failures as the wrapper's own exception and nothing else, so this is all a destructor
    // has to swallow.
    try {
        Close(false);
    } catch (Exception* exception) {
        delete exception;
    }
}

void Registry::Open(const std::wstring& subKey, HKEY root)
{
    if (m_hKey)
        Close(false);
    HKEY key = nullptr;
    LSTATUS error = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (error != ERROR_SUCCESS)
        Throw(__LINE__, static_cast<DWORD>(error));
    m_hRoot = root;
    m_hKey = key;
    m_wstrSubKey = subKey;
}

std::wstring Registry::QueryStringValue(const std::wstring& valueName)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS error = RegQueryValueExW(m_hKey, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (error != ERROR_SUCCESS)
        Throw(__LINE__, static_cast<DWORD>(error));
    if (!IsStringType(type))
        Throw(__LINE__, ERROR_INVALID_DATA);
    // One unit more than the data holds, so text stored without its NUL still ends in one.
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[size / sizeof(wchar_t) + 1]());
    if (!buffer)
        Throw(__LINE__, ERROR_NOT_ENOUGH_MEMORY);
    error = RegQueryValueExW(m_hKey, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.get()), &size);
    if (error != ERROR_SUCCESS)
        Throw(__LINE__, static_cast<DWORD>(error));
    return std::wstring(buffer.get());
}

void Registry::Flush()
{
    if (!m_hKey)
        Throw(__LINE__, ERROR_INVALID_HANDLE);
    LSTATUS error = RegFlushKey(m_hKey);
    if (error != ERROR_SUCCESS)
        Throw(__LINE__, static_cast<DWORD>(error));
}

void Registry::Close(bool flush)
{
    if (!m_hKey)
        Throw(__LINE__, ERROR_INVALID_HANDLE);
    if (flush)
        Flush();
    LSTATUS error = RegCloseKey(m_hKey);
    if (error != ERROR_SUCCESS)
        Throw(__LINE__, static_cast<DWORD>(error));
    m_hRoot = nullptr;
    m_hKey = nullptr;
    m_wstrSubKey.clear();
}

std::wstring Registry::QueryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                                  const std::wstring& defaultValue, DWORD& error)
{
    // The default is not what a failure gives: the result is empty then, and the error tells the caller.
    (void)defaultValue;
    std::wstring result;
    error = ERROR_SUCCESS;
    try {
        Registry registry;
        registry.Open(subKey, root);
        result = registry.QueryStringValue(valueName);
        registry.Close(false);
    } catch (Exception* exception) {
        std::unique_ptr<Exception> owned(exception);
        error = owned->Error();
        result.clear();
    }
    return result;
}

} // namespace UtilNvCommon
