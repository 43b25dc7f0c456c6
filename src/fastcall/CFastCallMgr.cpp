#include "fastcall/CFastCallMgr.h"

#include "config/CheckSignAndSigner.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "os/kernel/LibraryDependencies.h"
#include "os/kernel/Module.h"
#include "os/kernel/Text.h"
#include "platform/Installation.h"

#include <map>
#include <mutex>

namespace {

constexpr const wchar_t* kModule = diag::module::FastCallManager;
constexpr std::wstring_view kBaseFolderPlaceholder = L"%CVCOMMON_BASE_FOLDER%";

// The cache and its lock live as long as the process; both are made on first use.
std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::wstring, STRUCT_FASTCALL_INTERFACE>& Cache()
{
    static std::map<std::wstring, STRUCT_FASTCALL_INTERFACE> cache;
    return cache;
}

// Every occurrence of the placeholder (exact case) becomes the common base folder. When the folder cannot be
// determined the path is used as the replacement leaves it.
std::wstring ExpandPlaceholder(const std::wstring& path)
{
    if (path.find(kBaseFolderPlaceholder) == std::wstring::npos)
        return path;
    std::wstring baseFolder;
    (void)CorvaneUtility::Installation::GetCVCommonBaseFolder(baseFolder);
    std::wstring expanded;
    size_t start = 0;
    for (size_t found; (found = path.find(kBaseFolderPlaceholder, start)) != std::wstring::npos;
         start = found + kBaseFolderPlaceholder.size()) {
        expanded.append(path, start, found - start);
        expanded += baseFolder;
    }
    expanded.append(path, start, std::wstring::npos);
    return expanded;
}

void FreeAndLog(HMODULE module)
{
    if (!FreeLibrary(module))
        PH_LOG(kModule, diag::kError) << L"FreeLibrary GetLastError=" << GetLastError();
}

template <typename Function>
Function Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

// The libraries a plug-in needs are loaded with it, and their constructors run before any entry point of the
// plug-in is called; so every one the load would bring in from outside the system's library folders must pass
// the same signer check as the plug-in. One the loader would not find is not checked: the load then fails.
ORSA_STATUS CheckDependencies(const std::wstring& file)
{
    const auto dependencies = os::kernel::LibraryDependencies::Resolve(os::kernel::WideToUtf8(file));
    // A file that is no library of this process's kind fails to load by itself, before any code of it runs.
    if (dependencies.error == ERROR_BAD_EXE_FORMAT)
        return ORSA_SUCCESS;
    if (dependencies.error != ERROR_SUCCESS) {
        PH_LOG(kModule, diag::kError) << L"The libraries it needs could not be worked out. GetLastError="
                                      << dependencies.error << L" ORSA_STATUS=" << CFastCallMgr::kTrustCheckFailed
                                      << diag::Pair(L"problem", dependencies.problem.wstring());
        return CFastCallMgr::kTrustCheckFailed;
    }
    for (const auto& library : dependencies.libraries) {
        if (library.inSystemFolder)
            continue;
        if (ORSA_FAILED(CorvaneUtility::Configuration::CheckSignAndSigner(library.file.wstring()))) {
            PH_LOG(kModule, diag::kError) << L"A library it needs failed the signer check. ORSA_STATUS="
                                          << CFastCallMgr::kTrustCheckFailed
                                          << diag::Pair(L"dependency", library.file.wstring())
                                          << diag::Pair(L"neededBy", library.neededBy.wstring());
            return CFastCallMgr::kTrustCheckFailed;
        }
    }
    return ORSA_SUCCESS;
}

} // namespace

ORSA_STATUS CFastCallMgr::LookUpInterfaceByLibraryPath(const std::wstring& wstrLibPath,
                                                       STRUCT_FASTCALL_INTERFACE& stInterface)
{
    PH_TRACE(kModule, L"CFastCallMgr::LookUpInterfaceByLibraryPath");
    PH_LOG(kModule, diag::kTrace) << diag::Pair(L"wstrLibPath", wstrLibPath);
    std::lock_guard<std::mutex> lock(CacheLock());

    const std::wstring path = ExpandPlaceholder(wstrLibPath);
    auto& cache = Cache();
    if (auto cached = cache.find(path); cached != cache.end()) {
        stInterface = cached->second;
        return ORSA_SUCCESS;
    }

    // The file that is checked is the file that is loaded: the name is resolved once, the way the loader
    // would, and the loader is then given the resolved file.
    const std::wstring file = os::kernel::ResolveLibraryPath(path);
    if (file.empty() || ORSA_FAILED(CorvaneUtility::Configuration::CheckSignAndSigner(file))) {
        PH_LOG(kModule, diag::kError) << L"The library failed the signer check. ORSA_STATUS=" << kTrustCheckFailed
                                      << diag::Pair(L"path", path);
        return kTrustCheckFailed;
    }
    if (ORSA_STATUS status = CheckDependencies(file); ORSA_FAILED(status))
        return status;

    PH_LOG(kModule, diag::kTrace) << L"FastCall DLL to be loaded=" << path;
    HMODULE module = LoadLibraryW(file.c_str());
    if (!module) {
        DWORD error = GetLastError();
        PH_LOG(kModule, diag::kError) << L"LoadLibraryW GetLastError=" << error;
        return ORSA_FROM_WIN32(error);
    }

    STRUCT_FASTCALL_INTERFACE record;
    record.hModule = module;
    record.fpVersioning = Resolve<INTERFACE_FASTCALL_VERSIONING>(module, "Interface_FastCall_Versioning");
    if (!record.fpVersioning) {
        PH_LOG(kModule, diag::kError) << L"GetProcAddress GetLastError=" << GetLastError();
        FreeAndLog(module);
        return kInterfaceMissing;
    }
    std::uint32_t version = 0;
    if (ORSA_STATUS status = record.fpVersioning(&version); ORSA_FAILED(status)) {
        PH_LOG(kModule, diag::kError) << L"INTERFACE_FASTCALL_VERSIONING ORSA_STATUS=" << status;
        FreeAndLog(module);
        return kInterfaceMissing;
    }
    if (version > kHighestVersion) {
        PH_LOG(kModule, diag::kError) << L"The version is newer than FastCallMgr." << diag::Pair(L"version", version);
        FreeAndLog(module);
        return kVersionTooNew;
    }

    // Resolved in this order, stopping at the first that is missing.
    bool complete = true;
    if (!(record.fpInitialize = Resolve<INTERFACE_FASTCALL_INITIALIZE>(module, "Interface_FastCall_Initialize"))) {
        PH_LOG(kModule, diag::kError) << L"GetProcAddress INTERFACE_FASTCALL_INITIALIZE GetLastError="
                                      << GetLastError();
        complete = false;
    } else if (!(record.fpUninitialize =
                     Resolve<INTERFACE_FASTCALL_UNINITIALIZE>(module, "Interface_FastCall_Uninitialize"))) {
        PH_LOG(kModule, diag::kError) << L"GetProcAddress INTERFACE_FASTCALL_UNINITIALIZE GetLastError="
                                      << GetLastError();
        complete = false;
    } else if (!(record.fpCallFunc = Resolve<INTERFACE_FASTCALL_CALLFUNC>(module, "Interface_FastCall_CallFunc"))) {
        PH_LOG(kModule, diag::kError) << L"GetProcAddress INTERFACE_FASTCALL_CALLFUNC GetLastError="
                                      << GetLastError();
        complete = false;
    }
    if (!complete) {
        PH_LOG(kModule, diag::kError) << L"Interface is missing.";
        FreeAndLog(module);
        return kInterfaceMissing;
    }

    if (ORSA_STATUS status = record.fpInitialize(); ORSA_FAILED(status)) {
        PH_LOG(kModule, diag::kError) << L"INTERFACE_FASTCALL_INITIALIZE ORSA_STATUS=" << status;
        FreeAndLog(module);
        return kInitializeFailed;
    }

    cache.emplace(path, record);
    stInterface = record;
    return ORSA_SUCCESS;
}

ORSA_STATUS CFastCallMgr::FastCall_Initialize(const INTERFACE_FASTCALL_INITIALIZE* pfpInitialize)
{
    PH_TRACE(kModule, L"CFastCallMgr::FastCall_Initialize");
    if (!pfpInitialize || !*pfpInitialize) {
        PH_LOG(kModule, diag::kError) << L"Invalid argument: pfpInitialize is NULL.";
        return ORSA_E_INVALID_ARG;
    }
    ORSA_STATUS eStatus = (*pfpInitialize)();
    PH_LOG(kModule, diag::kTrace) << diag::Pair(L"eStatus", eStatus);
    return eStatus;
}

ORSA_STATUS CFastCallMgr::FastCall_CallFunc(const INTERFACE_FASTCALL_CALLFUNC* pfpCallFunc, ORSA_JSON_HANDLE hInput,
                                            ORSA_JSON_HANDLE hOutput)
{
    PH_TRACE(kModule, L"CFastCallMgr::FastCall_CallFunc");
    if (!pfpCallFunc || !*pfpCallFunc) {
        PH_LOG(kModule, diag::kError) << L"Invalid argument: pfpCallFunc is NULL.";
        return ORSA_E_INVALID_ARG;
    }
    // hInput and hOutput are this call's own copies of the caller's handles.
    ORSA_STATUS eStatus = (*pfpCallFunc)(&hInput, &hOutput);
    PH_LOG(kModule, diag::kTrace) << diag::Pair(L"eStatus", eStatus);
    return eStatus;
}

ORSA_STATUS CFastCallMgr::FastCall_Uninitialize(const INTERFACE_FASTCALL_UNINITIALIZE* pfpUninitialize)
{
    PH_TRACE(kModule, L"CFastCallMgr::FastCall_Uninitialize");
    if (!pfpUninitialize || !*pfpUninitialize) {
        PH_LOG(kModule, diag::kError) << L"Invalid argument: pfpUninitialize is NULL.";
        return ORSA_E_INVALID_ARG;
    }
    ORSA_STATUS eStatus = (*pfpUninitialize)();
    PH_LOG(kModule, diag::kTrace) << diag::Pair(L"eStatus", eStatus);
    return eStatus;
}

void CFastCallMgr::UnloadAndFlushCache()
{
    PH_TRACE(kModule, L"CFastCallMgr::UnloadAndFlushCache");
    std::lock_guard<std::mutex> lock(CacheLock());
    auto& cache = Cache();
    // A failing library does not stop the walk: every other one is still uninitialised and freed.
    for (const auto& [path, record] : cache) {
        PH_LOG(kModule, diag::kTrace) << path << L" is unloading.";
        if (record.fpUninitialize) {
            ORSA_STATUS status = FastCall_Uninitialize(&record.fpUninitialize);
            if (ORSA_FAILED(status))
                PH_LOG(kModule, diag::kError) << path << L" Uninitialize Failed ORSA_STATUS=" << status;
        } else {
            PH_LOG(kModule, diag::kWarning) << path << L" fpUninitialize is NULL.";
        }
        FreeAndLog(record.hModule);
    }
    cache.clear();
}

std::size_t CFastCallMgr::CachedLibraryCount()
{
    std::lock_guard<std::mutex> lock(CacheLock());
    return Cache().size();
}
