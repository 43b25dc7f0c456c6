/*
 * Reads and writes configuration kept in the registry below HKEY_LOCAL_MACHINE and a fixed root
 * key, through one open key per manager at a time. Each manager owns an Impl record holding the
 * key handle, the caller's subkey, the full key path and the context the key was opened for;
 * OpenKey fills it, the value, delete, export and import methods work on it, and CloseKey empties
 * it. Most public methods first check that the record exists and, where they use the key, that one
 * is open, returning ORSA_E_INVALID_ARG otherwise. Registry error codes become statuses through
 * CConfigTypeMaps::ToStatus, and export and import pass the key tree to and from UTF-8 XML through
 * visitor objects.
 */
#include "config/ConfigManager.h"

#include "config/ConfigRegVisitor.h"
#include "config/ConfigTypeMaps.h"
#include "config/ConfigXmlVisitor.h"
#include "config/RegKeyHandle.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr const wchar_t* kCorvaneRootKey = L"Software\\Norvale\\Corvane";

// The macros fix the logging module, so every message of this file is filed under Configuration.
#define CFG_LOG(level) PH_LOG(diag::module::Configuration, (level))
#define CFG_TRACE(name) PH_TRACE(diag::module::Configuration, name)

// Each refusal helper logs and returns ORSA_E_INVALID_ARG, so a caller cannot tell a missing
// record, a null or empty argument and a missing open key apart by status alone.
ORSA_STATUS NoRecord()
{
    CFG_LOG(diag::kSevere) << L"m_spImpl nullity checking fail, it may caused by incorrect usage.";
    return ORSA_E_INVALID_ARG;
}

ORSA_STATUS NullArgument(const wchar_t* name)
{
    CFG_LOG(diag::kSevere) << name << L" nullity checking fail, it may caused by incorrect usage.";
    return ORSA_E_INVALID_ARG;
}

ORSA_STATUS NoOpenKey()
{
    CFG_LOG(diag::kError) << L"m_hKey is empty, call OpenKey first";
    return ORSA_E_INVALID_ARG;
}

ORSA_STATUS EmptyArgument(const wchar_t* name)
{
    CFG_LOG(diag::kError) << name << L" is empty";
    return ORSA_E_INVALID_ARG;
}

// `base` and below it `subKey`. An empty subkey names `base` itself, and trailing backslashes of the subkey are
// dropped: the path is the open key's for good, and the export joins the names of subkeys to it, so it must not
// end in a separator.
std::wstring JoinKeyPath(const std::wstring& base, std::wstring_view subKey)
{
    // Example: base "R" with subkey "A\B\" gives "R\A\B", and a subkey of only "\" gives "R".
    while (!subKey.empty() && subKey.back() == L'\\')
        subKey.remove_suffix(1);
    if (subKey.empty())
        return base;
    std::wstring path = base;
    path += L'\\';
    path += subKey;
    return path;
}

} // namespace

// The record every operation works on: the open key, where it is, and the context it was opened for.
struct CConfigManager::Impl {
    // An empty handle means no key is open; HasOpenKey tests exactly this.
    CRegKeyHandle m_hKey;
    // The caller's subkey text as given, used in log messages and, with a context, in the export's
    // second key element.
    std::wstring m_wstrSubKey;
    // The full path from the root of HKEY_LOCAL_MACHINE, which the export enumerates; cleared by
    // CloseKey.
    std::wstring m_wstrKeyPath;
    // Zeroed for a key opened without a context; the export with context takes uiConfigurationKey
    // from it.
    ORSA_CLI_CONTEXT m_ctxContext{};
};

// The nothrow allocation leaves m_spImpl null instead of throwing, and every method then refuses
// through HasRecord.
CConfigManager::CConfigManager() : m_spImpl(new (std::nothrow) Impl())
{
    if (!m_spImpl)
        CFG_LOG(diag::kSevere) << L"m_spImpl nullity checking fail, it may caused by resource exhausted";
}

// This constructor never allocates the record, so the manager behaves as one whose allocation
// failed.
CConfigManager::CConfigManager(WithoutRecord)
{
    CFG_LOG(diag::kSevere) << L"m_spImpl nullity checking fail, it may caused by resource exhausted";
}

CConfigManager::~CConfigManager() = default;

bool CConfigManager::HasRecord() const
{
    return m_spImpl != nullptr;
}

bool CConfigManager::HasOpenKey() const
{
    // Dereferences m_spImpl unchecked, so it may only be called after HasRecord succeeded, as
    // every method here does.
    return m_spImpl->m_hKey.Get() != nullptr;
}

ORSA_STATUS CConfigManager::OpenKey(const wchar_t* pwszSubKey, bool bCreate)
{
    CFG_TRACE(L"CConfigManager::OpenKey");
    if (!HasRecord())
        return NoRecord();
    (void)CloseKey(); // a failure to close has been logged, and the handle is gone either way
    // The key is not a context's, so no context is kept for it.
    m_spImpl->m_ctxContext = ORSA_CLI_CONTEXT{};
    // A null subkey is taken as empty, which opens the root key itself.
    m_spImpl->m_wstrSubKey = pwszSubKey ? pwszSubKey : L"";
    return OpenPath(JoinKeyPath(kCorvaneRootKey, m_spImpl->m_wstrSubKey), bCreate);
}

ORSA_STATUS CConfigManager::OpenKey(const ORSA_CLI_CONTEXT* pctxContext, const wchar_t* pwszSubKey, bool bCreate)
{
    CFG_TRACE(L"CConfigManager::OpenKey");
    if (!HasRecord())
        return NoRecord();
    if (!pctxContext)
        return NullArgument(L"pctxContext");
    (void)CloseKey(); // a failure to close has been logged, and the handle is gone either way
    // The context is copied into the record, so the caller's structure need not outlive the call.
    std::memcpy(&m_spImpl->m_ctxContext, pctxContext, sizeof(ORSA_CLI_CONTEXT));
    m_spImpl->m_wstrSubKey = pwszSubKey ? pwszSubKey : L"";
    // A context's key is the root, then uiConfigurationKey in decimal, then the subkey: key 7 with
    // subkey "X" opens root\7\X.
    const std::wstring contextKey = JoinKeyPath(kCorvaneRootKey, std::to_wstring(m_spImpl->m_ctxContext.uiConfigurationKey));
    return OpenPath(JoinKeyPath(contextKey, m_spImpl->m_wstrSubKey), bCreate);
}

ORSA_STATUS CConfigManager::OpenPath(const std::wstring& wstrPath, bool bCreate)
{
    // Opened into a local handle and moved into the record only on success, so a failed open
    // leaves no key open and no path recorded.
    CRegKeyHandle key;
    // RegCreateKeyW creates any missing keys along the path; RegOpenKeyW fails when the path does
    // not exist.
    LSTATUS error = bCreate ? RegCreateKeyW(HKEY_LOCAL_MACHINE, wstrPath.c_str(), key.Out())
                            : RegOpenKeyW(HKEY_LOCAL_MACHINE, wstrPath.c_str(), key.Out());
    if (error != ERROR_SUCCESS) {
        ORSA_STATUS status = CConfigTypeMaps::ToStatus(error);
        CFG_LOG(diag::kWarning) << L"OpenKey" << L", nStatus=" << error << L", nRet=" << status
                                << L", wstrSubKey=" << m_spImpl->m_wstrSubKey;
        return status;
    }
    m_spImpl->m_hKey = std::move(key);
    m_spImpl->m_wstrKeyPath = wstrPath;
    if (bCreate)
        CFG_LOG(diag::kTrace) << L"OpenKey" << L", wstrSubKey=" << m_spImpl->m_wstrSubKey;
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigManager::CloseKey()
{
    CFG_TRACE(L"CConfigManager::CloseKey");
    if (!HasRecord())
        return NoRecord();
    // The handle is forgotten even when closing fails: it cannot be used again either way.
    LSTATUS error = m_spImpl->m_hKey.Close();
    // The path is cleared together with the handle, so the record never keeps a path without an
    // open key.
    m_spImpl->m_wstrKeyPath.clear();
    if (error != ERROR_SUCCESS) {
        ORSA_STATUS status = CConfigTypeMaps::ToStatus(error);
        CFG_LOG(diag::kError) << L"RegCloseKey failed. error code = " << status;
        return status;
    }
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigManager::SetValue(const wchar_t* pwszValueName, std::uint32_t uiValueType, const void* pvData,
                                     DWORD cbData)
{
    CFG_TRACE(L"CConfigManager::SetValue");
    if (!HasRecord())
        return NoRecord();
    if (!pwszValueName)
        return NullArgument(L"pwszValueName");
    if (!pvData)
        return NullArgument(L"pvData");
    if (!HasOpenKey())
        return NoOpenKey();
    // The manager's value type code is mapped to a registry type; cbData is passed as it is, so it
    // must not exceed the bytes behind pvData.
    LSTATUS error = RegSetValueExW(m_spImpl->m_hKey.Get(), pwszValueName, 0, CConfigTypeMaps::ToRegistryType(uiValueType),
                                   static_cast<const BYTE*>(pvData), cbData);
    // The status is mapped before the branch so that the success log shows it as well.
    ORSA_STATUS status = CConfigTypeMaps::ToStatus(error);
    if (error != ERROR_SUCCESS) {
        CFG_LOG(diag::kWarning) << L"SetValue" << L", nStatus=" << error << L", pwszValueName=" << pwszValueName
                                << L", nRet=" << status;
        return status;
    }
    CFG_LOG(diag::kTrace) << L"SetValue" << L", pwszValueName=" << pwszValueName << L", nRet=" << status;
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigManager::QueryValue(const wchar_t* pwszValueName, std::uint32_t* puiValueType, void* pvData,
                                       DWORD* pcbData)
{
    CFG_TRACE(L"CConfigManager::QueryValue");
    if (!HasRecord())
        return NoRecord();
    if (!pwszValueName)
        return NullArgument(L"pwszValueName");
    if (!HasOpenKey())
        return NoOpenKey();
    // An empty name would address the key's default value; it is refused here.
    if (*pwszValueName == L'\0')
        return EmptyArgument(L"pwszValueName");
    // With pvData null and pcbData set, the registry reports only the size the value needs, so a
    // caller can size its buffer before a second call.
    if (pvData && !pcbData) {
        CFG_LOG(diag::kError) << L"the pcbData parameter can be NULL only if pvData is NULL";
        return ORSA_E_INVALID_ARG;
    }
    DWORD type = REG_NONE;
    LSTATUS error = RegQueryValueExW(m_spImpl->m_hKey.Get(), pwszValueName, nullptr, &type,
                                     static_cast<BYTE*>(pvData), pcbData);
    if (error != ERROR_SUCCESS) {
        ORSA_STATUS status = CConfigTypeMaps::ToStatus(error);
        CFG_LOG(diag::kWarning) << L"QueryValue" << L", nStatus=" << error << L", nRet=" << status
                                << L", ValueName=" << pwszValueName << L", SubKey=" << m_spImpl->m_wstrSubKey;
        return status;
    }
    // The type is written only on success, mapped back to the manager's own codes.
    if (puiValueType)
        *puiValueType = CConfigTypeMaps::ToValueType(type);
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigManager::DeleteKey(const wchar_t* pwszSubKey)
{
    CFG_TRACE(L"CConfigManager::DeleteKey");
    if (!HasRecord())
        return NoRecord();
    if (!HasOpenKey())
        return NoOpenKey();
    if (!pwszSubKey || *pwszSubKey == L'\0')
        return EmptyArgument(L"pwszSubKey");
    // The subkey is relative to the open key.
    LSTATUS error = RegDeleteKeyW(m_spImpl->m_hKey.Get(), pwszSubKey);
    ORSA_STATUS status = CConfigTypeMaps::ToStatus(error);
    // Logged at trace on success and as a warning otherwise; the mapped status is returned either
    // way.
    CFG_LOG(error == ERROR_SUCCESS ? diag::kTrace : diag::kWarning)
        << L"DeleteKey" << L", nStatus=" << error << L", pwszSubKey=" << pwszSubKey << L", nRet=" << status;
    return status;
}

ORSA_STATUS CConfigManager::DeleteValue(const wchar_t* pwszValueName)
{
    CFG_TRACE(L"CConfigManager::DeleteValue");
    if (!HasRecord())
        return NoRecord();
    if (!HasOpenKey())
        return NoOpenKey();
    if (!pwszValueName)
        return NullArgument(L"pwszValueName");
    if (*pwszValueName == L'\0')
        return EmptyArgument(L"pwszValueName");
    LSTATUS error = RegDeleteValueW(m_spImpl->m_hKey.Get(), pwszValueName);
    ORSA_STATUS status = CConfigTypeMaps::ToStatus(error);
    CFG_LOG(error == ERROR_SUCCESS ? diag::kTrace : diag::kWarning)
        << L"DeleteValue" << L", nStatus=" << error << L", pwszValueName=" << pwszValueName << L", nRet=" << status;
    return status;
}

ORSA_STATUS CConfigManager::ExportUtf8XML(char* pszBuffer, DWORD* pcbData, bool bWithContext)
{
    CFG_TRACE(L"CConfigManager::ExportUtf8XML");
    if (!HasRecord())
        return NoRecord();
    if (!pcbData)
        return NullArgument(L"pcbData");
    if (!HasOpenKey())
        return NoOpenKey();

    CConfigXmlVisitorExport visitor;
    ORSA_STATUS status = visitor.Initialize();
    if (ORSA_FAILED(status))
        return status;
    // depth counts the key elements written before the open key's content: 0 after the root alone,
    // 1 once the context element follows.
    int depth = 0;
    status = visitor.VisitSubKey(kCorvaneRootKey, depth);
    if (ORSA_SUCCEEDED(status) && bWithContext) {
        depth = 1;
        // Example: context key 7 and subkey "X" give the element "7\X\" below the root.
        status = visitor.VisitSubKey(std::to_wstring(m_spImpl->m_ctxContext.uiConfigurationKey) + L"\\" +
                                         m_spImpl->m_wstrSubKey + L"\\",
                                     depth);
    }
    if (ORSA_FAILED(status)) {
        CFG_LOG(diag::kError) << L"IConfigVisitorInterface.VisitSubKey failed. error code = " << status;
        return status;
    }
    // Enumeration starts at the open key's full path, so only that key's tree is written beneath
    // the elements just visited.
    if (status = utilCfgEnumRegSubKey(m_spImpl->m_wstrKeyPath, depth, visitor); ORSA_FAILED(status)) {
        CFG_LOG(diag::kError) << L"utilCfgEnumRegSubKey failed. nRet=" << status;
        return status;
    }
    std::string xml;
    if (status = visitor.ToUtf8(xml); ORSA_FAILED(status)) {
        CFG_LOG(diag::kError) << L"CConfigXmlVisitorExport.ToUtf8 failed. nRet=" << status;
        return status;
    }

    // The size goes back in a DWORD, which must count the text and its NUL.
    if (xml.size() >= std::numeric_limits<DWORD>::max()) {
        CFG_LOG(diag::kError) << L"CConfigXmlVisitorExport.ToUtf8 failed. nRet=" << ORSA_E_OUT_OF_MEMORY
                              << diag::Pair(L"size", static_cast<std::uint64_t>(xml.size()));
        return ORSA_E_OUT_OF_MEMORY;
    }
    // The size counts the terminating NUL: a text of 120 bytes needs 121.
    const auto needed = static_cast<DWORD>(xml.size() + 1);
    // A null buffer is a size query: only *pcbData is set.
    if (!pszBuffer) {
        *pcbData = needed;
        return ORSA_SUCCESS;
    }
    // A short buffer is left untouched and gets the needed size back, so the caller can retry with
    // a larger one.
    if (*pcbData < needed) {
        CFG_LOG(diag::kError) << L"buffer is too short, actual size=" << *pcbData << L", expect size=" << needed;
        *pcbData = needed;
        return ORSA_E_BUFFER_TOO_SHORT;
    }
    // The copy includes the NUL, which c_str always provides.
    std::memcpy(pszBuffer, xml.c_str(), needed);
    *pcbData = needed;
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigManager::ImportUtf8XML(const char* pszXml, bool bWithContext)
{
    CFG_TRACE(L"CConfigManager::ImportUtf8XML");
    if (!HasRecord())
        return NoRecord();
    if (!pszXml)
        return NullArgument(L"pszXml");
    if (!HasOpenKey())
        return NoOpenKey();
    // The top key element (and, with the context, the one below it) name where the tree was exported from; what
    // they hold goes into the open key.
    CConfigRegVisitorImport visitor(m_spImpl->m_hKey.Get(), bWithContext ? 1 : 0);
    // bWithContext tells the reader to expect the second key element, which the visitor skips
    // along with the first.
    return utilCfgReadXml(pszXml, bWithContext, visitor);
}

ORSA_STATUS CConfigManager::AttachConfigManager(IConfigurationAccessor* pConfigManager)
{
    // Always refuses; the pointer is not looked at.
    CFG_LOG(diag::kError) << L"do not provide this API to configuration manager itself";
    return ORSA_E_NOT_SUPPORTED;
}

ORSA_STATUS CConfigManager::Refresh()
{
    // Every query reads the registry directly, so there is nothing to reload and this always
    // succeeds.
    return ORSA_SUCCESS;
}
