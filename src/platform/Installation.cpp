/*
 * Finds the platform's installed folder by calling into the setup libraries at run time, and
 * derives the common, debug and UI framework folders from it. FindInstalledFolder loads both
 * libraries, asks setupinfo for the folder in two calls through QueryInstalledFolder, and lets
 * setupcore's check veto the result when that check exists. A found folder goes into a
 * mutex-guarded cache. The public look-up reads that cache first when asked to, and every derived
 * folder goes through that default, so once the cache holds a folder they load nothing.
 */
#include "platform/Installation.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "platform/File.h"
#include "platform/FunctionLoader.h"

#include <cstdint>
#include <cwchar>
#include <mutex>

namespace CorvaneUtility::Installation {

namespace {

using GetInstalledFolderFunction = int (*)(wchar_t* buffer, std::uint32_t* length);
using IsPreviousOrsaExistFunction = int (*)();

// The installed folder, filled on the first success and never cleared (process-wide, as the system's caches
// are).
std::mutex g_cacheLock;
// Empty means nothing is cached yet, and an empty cache makes the look-up load the libraries
// again.
std::wstring g_installedFolder;

std::wstring CachedFolder()
{
    std::lock_guard<std::mutex> lock(g_cacheLock);
    // Returned by value, so the caller keeps a copy that a later StoreFolder cannot change under
    // it.
    return g_installedFolder;
}

void StoreFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_installedFolder = folder;
}

// Asks setupinfo for the folder: its length first, then the folder into a buffer of length + 1.
bool QueryInstalledFolder(GetInstalledFolderFunction getInstalledFolder, std::wstring& folder)
{
    std::uint32_t length = 0;
    (void)getInstalledFolder(nullptr, &length); // only the length is asked for
    // Zero means no folder; the all-ones value is refused too, so length + 1 below cannot wrap to
    // zero.
    if (length == 0 || length == 0xFFFFFFFFu)
        return false;
    std::wstring buffer(length + 1, L'\0');
    std::uint32_t capacity = length + 1;
    // On return the code takes `capacity` as the folder's length: a value above the first call's
    // length is refused, and the buffer is cut to it. Example: a length of 10 gives an
    // 11-character buffer, and a returned 10 leaves a 10-character folder.
    if (!getInstalledFolder(buffer.data(), &capacity) || capacity > length)
        return false;
    buffer.resize(capacity);
    folder = std::move(buffer);
    return true;
}

// Both libraries are loaded before either is checked. A missing setupcore or its function only
// skips the confirmation, while a missing GetInstalledFolder fails at once.
ORSA_STATUS FindInstalledFolder(std::wstring& folder)
{
    // Each holder frees its library when it goes out of scope, so neither stays loaded after the look-up.
    FunctionLoader setupInfo;
    FunctionLoader setupCore;
    auto getInstalledFolder =
        reinterpret_cast<GetInstalledFolderFunction>(setupInfo.getFunctionPtr(L"setupinfo.dll", "GetInstalledFolder"));
    auto isPreviousOrsaExist = reinterpret_cast<IsPreviousOrsaExistFunction>(
        setupCore.getFunctionPtr(L"setupcore.dll", "ORSA_INST_IsPreviousOrsaExist"));
    if (!getInstalledFolder) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError)
            << L"get function pointer fail, function name=" << L"GetInstalledFolder";
        return ORSA_E_ENTRY_POINT_MISSING;
    }
    std::wstring found;
    // The folder is cached only when the query succeeded and the confirmation, where present,
    // returned non-zero.
    if (QueryInstalledFolder(getInstalledFolder, found) && (!isPreviousOrsaExist || isPreviousOrsaExist())) {
        StoreFolder(found);
        folder = std::move(found);
        return ORSA_SUCCESS;
    }
    PH_LOG(diag::module::CoreProductAdaptor, diag::kError) << L"can't find ORSA installed folder!!";
    return ORSA_E_INSTALLATION_NOT_FOUND;
}

void AppendSeparator(std::wstring& path)
{
    // An empty path becomes "/" and a path already ending in '/' is left alone. Example: "C:/app"
    // becomes "C:/app/", and GetORSADebugFolder then makes it "C:/app/debug".
    if (path.empty() || path.back() != L'/')
        path += L'/';
}

} // namespace

ORSA_STATUS GetORSAInstalledFolder(std::wstring& folder, bool useCache)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::Installation::GetORSAInstalledFolder");
    // With useCache false the libraries are loaded again, and a folder found then still replaces
    // the cached one.
    if (useCache) {
        if (std::wstring cached = CachedFolder(); !cached.empty()) {
            folder = std::move(cached);
            return ORSA_SUCCESS;
        }
    }
    ORSA_STATUS status = FindInstalledFolder(folder);
    if (ORSA_SUCCEEDED(status))
        PH_LOG(diag::module::CoreProductAdaptor, diag::kTrace) << diag::Pair(L"wstrInstalledFolder", folder);
    return status;
}

ORSA_STATUS GetORSAInstalledFolder(wchar_t* buffer, DWORD* length, bool useCache)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::Installation::GetORSAInstalledFolder");
    if (!length) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError) << L"the parameter pLength can not be NULL";
        return ORSA_E_INVALID_ARG;
    }
    std::wstring folder;
    ORSA_STATUS status = GetORSAInstalledFolder(folder, useCache);
    if (ORSA_FAILED(status))
        return status;
    // Example: a 4-character folder needs 5 characters, counting the NUL. A capacity of 3 is too
    // short, and a capacity of 5 or more receives all 5.
    auto needed = static_cast<DWORD>(folder.size() + 1);
    if (!buffer) {
        *length = needed;
        return ORSA_SUCCESS;
    }
    if (*length < needed) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError)
            << L"buffer is too short, actual size=" << *length << L", expect size=" << needed;
        return ORSA_E_BUFFER_TOO_SHORT;
    }
    std::wmemcpy(buffer, folder.c_str(), needed);
    *length = needed;
    return ORSA_SUCCESS;
}

ORSA_STATUS GetCVCommonBaseFolder(std::wstring& folder)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::Installation::GetCVCommonBaseFolder");
    std::wstring installed;
    ORSA_STATUS status = GetORSAInstalledFolder(installed);
    if (ORSA_FAILED(status)) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError)
            << L"GetORSABaseFolder() failed to get OrsaInstallFolder! ret = " << status;
        return status;
    }
    // Example: an installed folder "C:/App/Main" gives "C:/App/Main/../", then the sibling
    // folder's name and a slash, before normalisation.
    folder = installed + L"/.." + L"/" + L"Corvane" + L"/";
    return File::NormalizeFilePath(folder);
}

ORSA_STATUS GetORSADebugFolder(std::wstring& folder)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::Installation::GetORSADebugFolder");
    folder.clear();
    std::wstring installed;
    ORSA_STATUS status = GetORSAInstalledFolder(installed);
    if (ORSA_FAILED(status)) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError)
            << L"GetORSABaseFolder() failed to get OrsaInstallFolder! ret = " << status;
        return status;
    }
    folder = installed;
    AppendSeparator(folder);
    folder += L"debug";
    return File::NormalizeFilePath(folder);
}

ORSA_STATUS GetUiFrmwrkFolder(std::wstring& folder)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::Installation::GetUiFrmwrkFolder");
    std::wstring base;
    // Built on the common base folder, not on the installed folder, and the parts appended here
    // are not normalised again.
    ORSA_STATUS status = GetCVCommonBaseFolder(base);
    if (ORSA_FAILED(status)) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError) << L"can't find ORSA installed folder, err=" << status;
        return status;
    }
    folder = base;
    AppendSeparator(folder);
    folder += L"UiFrmWrk";
    folder += L"/";
    return ORSA_SUCCESS;
}

} // namespace CorvaneUtility::Installation
