// IConfigurationAccessor: the interface through which the product family's registry settings are read and written.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaContext.h"
#include "platform/OrsaStatus.h"

#include <cstdint>

// Value types of the accessor. Each stands for one registry type; anything else is kept as type 0.
enum : std::uint32_t {
    CFG_VALUE_TYPE_NONE = 0,     // REG_NONE
    CFG_VALUE_TYPE_BINARY = 1,   // REG_BINARY
    CFG_VALUE_TYPE_STRING = 2,   // REG_SZ
    CFG_VALUE_TYPE_MULTI_SZ = 3, // REG_MULTI_SZ
    CFG_VALUE_TYPE_DWORD = 4,    // REG_DWORD
    CFG_VALUE_TYPE_QWORD = 5,    // REG_QWORD
};

// One key is open at a time. Key paths are below HKEY_LOCAL_MACHINE "Software\\Norvale\\Corvane"; value names and
// subkeys are relative to the open key. The order of the virtual operations is part of the interface: libraries
// built separately call through the same table.
class IConfigurationAccessor {
public:
    // Closes an open key.
    virtual ~IConfigurationAccessor() = default;

    // Opens (or, with `bCreate`, creates) "Software\\Norvale\\Corvane\\<pwszSubKey>".
    virtual ORSA_STATUS OpenKey(const wchar_t* pwszSubKey, bool bCreate) = 0;
    // Opens (or creates) "Software\\Norvale\\Corvane\\<context key>[\\<pwszSubKey>]", the context key being the
    // decimal number the context names.
    virtual ORSA_STATUS OpenKey(const ORSA_CLI_CONTEXT* pctxContext, const wchar_t* pwszSubKey, bool bCreate) = 0;
    virtual ORSA_STATUS CloseKey() = 0;

    // `cbData` and `*pcbData` count bytes; string data is the caller's wchar_t text.
    virtual ORSA_STATUS SetValue(const wchar_t* pwszValueName, std::uint32_t uiValueType, const void* pvData,
                                 DWORD cbData) = 0;
    // A null `pvData` asks for the size (and type) only.
    virtual ORSA_STATUS QueryValue(const wchar_t* pwszValueName, std::uint32_t* puiValueType, void* pvData,
                                   DWORD* pcbData) = 0;
    virtual ORSA_STATUS DeleteKey(const wchar_t* pwszSubKey) = 0;
    virtual ORSA_STATUS DeleteValue(const wchar_t* pwszValueName) = 0;

    // The open key's tree as UTF-8 XML, read in two calls (a null buffer receives the size only).
    virtual ORSA_STATUS ExportUtf8XML(char* pszBuffer, DWORD* pcbData, bool bWithContext) = 0;
    // Writes a tree exported by ExportUtf8XML into the open key.
    virtual ORSA_STATUS ImportUtf8XML(const char* pszXml, bool bWithContext) = 0;

    // Hands another accessor the configuration manager to work through; meaningless for the manager itself.
    virtual ORSA_STATUS AttachConfigManager(IConfigurationAccessor* pConfigManager) = 0;
    // Brings cached settings up to date; an accessor that keeps no cache has nothing to do.
    virtual ORSA_STATUS Refresh() = 0;
};
