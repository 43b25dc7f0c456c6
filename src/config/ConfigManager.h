// ConfigManager: CConfigManager, the registry accessor for the product family's settings and their XML
// interchange form.
#pragma once

#include "config/IConfigurationAccessor.h"

#include <memory>

// Keys live below HKEY_LOCAL_MACHINE "Software\\Norvale\\Corvane". One key is open at a time, owned by the object
// and closed by CloseKey, by the next OpenKey or by the destructor. Every operation logs under
// "utilConfiguration" and checks its arguments first (each failed check gives 0xE0FF0007 with its own message).
// Registry errors map to statuses: not found 0xE0E00005, access denied 0xE0FF000B, any other 0xE0FF0001. An
// object is used by one thread at a time.
class CConfigManager : public IConfigurationAccessor {
public:
    CConfigManager();
    ~CConfigManager() override;
    CConfigManager(const CConfigManager&) = delete;
    CConfigManager& operator=(const CConfigManager&) = delete;

    // A key opened without a context keeps no context: an export of it with the context names context key 0.
    ORSA_STATUS OpenKey(const wchar_t* pwszSubKey, bool bCreate) override;
    ORSA_STATUS OpenKey(const ORSA_CLI_CONTEXT* pctxContext, const wchar_t* pwszSubKey, bool bCreate) override;
    ORSA_STATUS CloseKey() override;
    ORSA_STATUS SetValue(const wchar_t* pwszValueName, std::uint32_t uiValueType, const void* pvData,
                         DWORD cbData) override;
    ORSA_STATUS QueryValue(const wchar_t* pwszValueName, std::uint32_t* puiValueType, void* pvData,
                           DWORD* pcbData) override;
    ORSA_STATUS DeleteKey(const wchar_t* pwszSubKey) override;
    ORSA_STATUS DeleteValue(const wchar_t* pwszValueName) override;

    // The document: the top key element "Software\\Norvale\\Corvane"; with `bWithContext` one more key element
    // below it named "<context key>\\<subkey>\\"; then the open key's values and subkeys. `*pcbData` counts bytes
    // of text and its NUL; a null buffer receives the size only, a shorter one gives 0xE012001B. String data is
    // written as UTF-16LE, the bytes a Windows registry holds; a registry type without a value type (such as
    // REG_EXPAND_SZ) is written as type 0 and comes back as REG_NONE.
    ORSA_STATUS ExportUtf8XML(char* pszBuffer, DWORD* pcbData, bool bWithContext) override;
    // Writes the values and subkeys of a document exported with the same `bWithContext` into the open key
    // (whatever key the document was exported from). Nothing is undone when the import fails half-way.
    ORSA_STATUS ImportUtf8XML(const char* pszXml, bool bWithContext) override;

    // Not offered by the manager itself: 0xE0FF000D.
    ORSA_STATUS AttachConfigManager(IConfigurationAccessor* pConfigManager) override;
    // The manager keeps no cache: 0x20FF0000.
    ORSA_STATUS Refresh() override;

protected:
    // The state a failed allocation of the record leaves the object in: every operation fails its first check.
    struct WithoutRecord {};
    explicit CConfigManager(WithoutRecord);

private:
    struct Impl;

    ORSA_STATUS OpenPath(const std::wstring& wstrSubKey, bool bCreate);
    bool HasRecord() const;
    bool HasOpenKey() const;

    std::unique_ptr<Impl> m_spImpl;
};
