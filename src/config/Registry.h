// Registry: UtilNvCommon::Registry, a small wrapper that opens one registry key and reads string values from it.
#pragma once

#include "os/Win32Types.h"
#include "os/registry/Registry.h"

#include <string>

namespace UtilNvCommon {

// Every failing operation throws a heap-allocated Registry::Exception; the catcher owns it and deletes it. One
// key is open at a time; the object is used by one thread.
class Registry {
public:
    class Exception {
    public:
        Exception(int nLine, const char* pszFile, DWORD dwError) : m_nLine(nLine), m_strFile(pszFile), m_dwError(dwError) {}

        int Line() const { return m_nLine; }
        const std::string& File() const { return m_strFile; }
        DWORD Error() const { return m_dwError; }

    private:
        int m_nLine;
        std::string m_strFile;
        DWORD m_dwError;
    };

    Registry() = default;
    // Closes an open key without flushing it. A failure to close is swallowed.
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens `subKey` below `root` for reading values; a key that was open is closed first.
    void Open(const std::wstring& subKey, HKEY root = HKEY_LOCAL_MACHINE);
    // The text of a REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ value, up to its first NUL; any other type throws with
    // ERROR_INVALID_DATA.
    std::wstring QueryStringValue(const std::wstring& valueName);
    // ERROR_INVALID_HANDLE when no key is open.
    void Flush();
    // Flushes first when asked. ERROR_INVALID_HANDLE when no key is open.
    void Close(bool flush);

    // Opens `subKey` below `root`, reads the string value and closes the key, setting `error` to ERROR_SUCCESS. A
    // failure gives an empty result, not `defaultValue`, and its Windows error in `error`: callers tell a failure
    // by the error, never by the text.
    static std::wstring QueryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                                   const std::wstring& defaultValue, DWORD& error);

private:
    HKEY m_hRoot = nullptr;
    HKEY m_hKey = nullptr;
    std::wstring m_wstrSubKey;
};

} // namespace UtilNvCommon
