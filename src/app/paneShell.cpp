#include "app/paneShell.h"

#include "app/PlatformSeams.h"
#include "app/Shell32.h"
#include "channel/WindowManagerClient.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "diag/TraceKit.h"
#include "os/kernel/CommandLine.h"
#include "os/kernel/Environment.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/TaskMemory.h"
#include "os/registry/Registry.h"
#include "platform/Installation.h"
#include "server/NvHttpServer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>

using diag::module::PaneHost;

namespace {

constexpr DWORD kInstallDirCapacity = 259; // characters, the terminating NUL included
constexpr DWORD kEnvironmentCapacity = 32767;
// The separator of folder lists in PATH on this system (Windows joins them with ';').
constexpr wchar_t kPathListSeparator = L':';

// _wtoi as the C runtime has it: leading blanks and a sign, then digits up to the first other character; text
// without digits is 0 with no error; a value outside int is clamped and reports ERANGE.
int WideToInt(const std::wstring& text, int& error)
{
    errno = 0;
    wchar_t* end = nullptr;
    long long value = std::wcstoll(text.c_str(), &end, 10);
    error = errno == ERANGE ? ERANGE : 0;
    if (value > INT_MAX) {
        error = ERANGE;
        return INT_MAX;
    }
    if (value < INT_MIN) {
        error = ERANGE;
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace

CPaneShellApp::CPaneShellApp() = default;

CPaneShellApp::~CPaneShellApp() = default;

void CPaneShellApp::SetArguments(std::vector<std::wstring> arguments)
{
    m_arguments = std::move(arguments);
    // What the framework keeps as the raw command line: everything after the program name.
    std::vector<std::wstring> parameters;
    if (m_arguments.size() > 1)
        parameters.assign(m_arguments.begin() + 1, m_arguments.end());
    m_lpCmdLine = os::kernel::JoinCommandLine(parameters);
}

bool CPaneShellApp::SetDllSearchFolder()
{
    // No log exists yet, so every failure here ends start-up silently.
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    wchar_t szInstallDir[kInstallDirCapacity] = {};
    DWORD dwType = REG_NONE;
    DWORD dwSize = sizeof(szInstallDir);
    LSTATUS status =
        RegQueryValueExW(hKey, L"InstallDir", nullptr, &dwType, reinterpret_cast<LPBYTE>(szInstallDir), &dwSize);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return false;
    // The stored data itself must end with its NUL; a value stored without one is refused.
    if (dwSize < sizeof(wchar_t) || dwSize % sizeof(wchar_t) != 0 || szInstallDir[dwSize / sizeof(wchar_t) - 1] != L'\0')
        return false;

    HMODULE hKernel32 = GetModuleHandleW(L"kernel32.dll");
    if (!hKernel32)
        return false;
    using SetDllDirectoryProc = BOOL (*)(LPCWSTR);
    auto pfnSetDllDirectory = reinterpret_cast<SetDllDirectoryProc>(GetProcAddress(hKernel32, "SetDllDirectoryW"));
    if (!pfnSetDllDirectory)
        return false;
    return pfnSetDllDirectory(szInstallDir) != FALSE;
}

void CPaneShellApp::SetUpLog()
{
    std::wstring wstrFolder;
    ORSA_STATUS status = CorvaneUtility::Installation::GetORSAInstalledFolder(wstrFolder, true);
    if (ORSA_FAILED(status)) {
        PH_LOG(PaneHost, diag::kError) << L"CorvaneUtility::Installation::GetORSAInstalledFolder ORSA_STATUS="
                                       << status;
        // The folder of the program's own module.
        wchar_t szModule[MAX_PATH] = {};
        DWORD dwLength = GetModuleFileNameW(nullptr, szModule, MAX_PATH);
        wstrFolder.assign(szModule, dwLength);
        std::size_t slash = wstrFolder.find_last_of(L'/');
        wstrFolder = slash == std::wstring::npos ? std::wstring() : wstrFolder.substr(0, slash + 1);
    }
    diag::TraceKit& traceKit = diag::TraceKit::Instance();
    ORSA_LOG_HANDLE hLog = traceKit.ConstructServer(wstrFolder);
    std::wstring wstrDebugFolder;
    (void)CorvaneUtility::Installation::GetORSADebugFolder(wstrDebugFolder);
    if (hLog)
        (void)traceKit.SetLogFilePath(hLog, wstrDebugFolder, L"Orsa");
}

bool CPaneShellApp::InitInstance()
{
    // 1. The platform's libraries are found through the install folder.
    if (!SetDllSearchFolder())
        return false;

    // 2. The framework.
    PlatformSeams::InitializeOleAndControls();
    os::ui::Application::InitInstance();
    // Nothing in the system reads or writes settings through this root.
    SetRegistryKey(L"Zq_OEM_APP_MAIN_UI_CONSOLE");

    // 3. The debug log; from here on operations log their entry and exit.
    SetUpLog();
    PH_TRACE(PaneHost, L"CPaneShellApp::InitInstance");

    // 4. The taskbar identity; failures are only logged.
    SetAppUserModelId(kAppUserModelId);

    // 5. In both modes, before the command line is read.
    PlatformSeams::AddExclusionOfOwnProcess();

    // 6, 7. The command line.
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_lpCmdLine", m_lpCmdLine);
    ORSA_STATUS status = ParseCommandLineArg();
    if (ORSA_FAILED(status)) {
        if (m_bLauncher) {
            ORSA_STATUS launchStatus = PlatformSeams::LaunchService();
            if (ORSA_FAILED(launchStatus)) {
                PH_LOG(PaneHost, diag::kError) << L"CGenericLauncher::LaunchService, ORSA_STATUS=" << launchStatus;
                if (launchStatus == ORSA_E_CLIENT_NOT_INITIALIZED) {
                    PH_LOG(PaneHost, diag::kTrace) << L"RunAsAdministrator and retry again.";
                    LaunchRunAsAdmin();
                }
            }
        }
        PH_LOG(PaneHost, diag::kError) << L"CPaneShellApp::ParseCommandLineArg ORSA_STATUS=" << status;
        return false;
    }

    // 8. One window manager per session.
    status = InitAppRunningLock();
    if (ORSA_FAILED(status)) {
        PH_LOG(PaneHost, diag::kWarning) << L"Other Window Manager is Running in the Same Session. ORSA_STATUS="
                                         << status;
        return false;
    }

    // 9. The content server roots itself at the UI framework folder when given no folder.
    status = CNvHttpServer::Initialize(L"", L"LANG=EN-US");
    if (ORSA_FAILED(status)) {
        PH_LOG(PaneHost, diag::kError) << L"CNvHttpServer::Initialize ORSA_STATUS=" << status;
        return false;
    }

    // 10. The session agent; the read loop ends when it does.
    m_hWindowManagerHost = OpenProcess(SYNCHRONIZE, TRUE, m_dwHostProcessId);
    if (!m_hWindowManagerHost) {
        PH_LOG(PaneHost, diag::kError) << L"OpenProcess(m_hWindowManagerHost) GetLastError=" << GetLastError();
        return false;
    }

    // 11. The window manager client and, with it, the UI thread manager.
    status = CWindowManagerClient::Initialize(m_hWindowManagerHost);
    if (ORSA_FAILED(status)) {
        PH_LOG(PaneHost, diag::kError) << L"CWindowManagerClient::Initialize ORSA_STATUS=" << status;
        return false;
    }

    // 12. GDI+.
    int gdiplusStatus = PlatformSeams::GdiplusStartup(&m_gdiplusToken);
    if (gdiplusStatus != 0) {
        PH_LOG(PaneHost, diag::kError) << L"Gdiplus::GdiplusStartup Gdiplus::Status=" << gdiplusStatus;
        return false;
    }
    m_bGdiplusStarted = true;

    // 13. Programs and libraries in the current folder are found too.
    ExtendSearchPath();

    // 14. Direct Internet access for the whole process.
    status = ResetProxySetting();
    if (ORSA_FAILED(status)) {
        PH_LOG(PaneHost, diag::kError) << L"CPaneShellApp::ResetProxySetting ORSA_STATUS=" << status;
        return false;
    }

    // 15. The command read loop, until the session agent, the windows or the pipe end it.
    CWindowManagerClient::Run();
    return false;
}

int CPaneShellApp::ExitInstance()
{
    {
        PH_TRACE(PaneHost, L"CPaneShellApp::ExitInstance");
        // Every UI thread has ended before the content server goes, so no window still loads pages from it.
        CWindowManagerClient::Uninitialize();
        CNvHttpServer::Uninitialize();
        if (m_bGdiplusStarted) {
            PlatformSeams::GdiplusShutdown(m_gdiplusToken);
            m_bGdiplusStarted = false;
        }
        FiniAppRunningLock();
        PlatformSeams::RemoveExclusionOfOwnProcess();
    }
    // The session agent's process handle is released with the process.
    diag::TraceKit& traceKit = diag::TraceKit::Instance();
    if (ORSA_LOG_HANDLE hLog = traceKit.DefaultHandle())
        traceKit.Destroy(hLog);
    return os::ui::Application::ExitInstance();
}

ORSA_STATUS CPaneShellApp::ParseCommandLineArg()
{
    PH_TRACE(PaneHost, L"CPaneShellApp::ParseCommandLineArg");
    std::vector<std::wstring> parameters;
    if (m_arguments.size() > 1)
        parameters.assign(m_arguments.begin() + 1, m_arguments.end());
    CommandLineTable::Table table;
    if (CommandLineTable::Build(parameters, table) == 0) {
        PH_LOG(PaneHost, diag::kTrace) << L"command line has no parameter, so paneHost runs as launcher.";
        m_bLauncher = true;
        return ORSA_E_FAIL;
    }
    auto found = table.find(L"-pid");
    if (found == table.end()) {
        PH_LOG(PaneHost, diag::kError) << L"Cannot Find -pid Argument.";
        return ORSA_E_FAIL;
    }
    std::wstring strPid = found->second.empty() ? std::wstring() : found->second.front();
    int error = 0;
    int pid = WideToInt(strPid, error);
    // A negative value is kept as the unsigned number it wraps to.
    m_dwHostProcessId = static_cast<DWORD>(pid);
    if (error != 0) {
        PH_LOG(PaneHost, diag::kError) << diag::Pair(L"strPid", strPid) << L"_wtoi errno=" << error;
        return ORSA_E_FAIL;
    }
    return ORSA_SUCCESS;
}

ORSA_STATUS CPaneShellApp::InitAppRunningLock()
{
    PH_TRACE(PaneHost, L"CPaneShellApp::InitAppRunningLock");
    m_hAppRunningLock = CreateMutexW(nullptr, TRUE, kAppRunningLockName);
    // The handle of an existing mutex stays stored and is closed at exit.
    if (!m_hAppRunningLock || GetLastError() == ERROR_ALREADY_EXISTS)
        return ORSA_E_FAIL;
    return ORSA_SUCCESS;
}

void CPaneShellApp::FiniAppRunningLock()
{
    PH_TRACE(PaneHost, L"CPaneShellApp::FiniAppRunningLock");
    // Closed without releasing: the process is ending and the mutex goes with its last handle.
    if (m_hAppRunningLock) {
        CloseHandle(m_hAppRunningLock);
        m_hAppRunningLock = nullptr;
    }
}

ORSA_STATUS CPaneShellApp::ResetProxySetting()
{
    PH_TRACE(PaneHost, L"CPaneShellApp::ResetProxySetting");
    if (!PlatformSeams::SetProcessProxyDirect()) {
        PH_LOG(PaneHost, diag::kError) << L"InternetSetOption(INTERNET_OPTION_PROXY) GetLastErr=" << GetLastError()
                                       << diag::Pair(L"stProxyInfo.dwAccessType", 1u)
                                       << diag::Pair(L"stProxyInfo.lpszProxy", L"")
                                       << diag::Pair(L"stProxyInfo.lpszProxyBypass", L"<local>");
        return ORSA_E_FAIL;
    }
    return ORSA_SUCCESS;
}

void CPaneShellApp::LaunchRunAsAdmin()
{
    PH_TRACE(PaneHost, L"CPaneShellApp::LaunchRunAsAdmin");
    wchar_t szModule[MAX_PATH - 1] = {};
    DWORD dwLength = GetModuleFileNameW(nullptr, szModule, MAX_PATH - 1);
    if (dwLength == 0) {
        PH_LOG(PaneHost, diag::kError) << L"GetModuleFileNameW, GetLastError=" << GetLastError();
        return;
    }
    // The result of the shell call is not examined.
    PlatformSeams::ShellExecuteRunAs(std::wstring(szModule, dwLength));
}

void CPaneShellApp::SetAppUserModelId(const std::wstring& wstrAppId)
{
    PH_TRACE(PaneHost, L"CPaneShellApp::SetAppUserModelId");
    CShell32 shell32;
    if (!shell32.IsLoaded()) {
        PH_LOG(PaneHost, diag::kError) << L"Can't dynamic load Shell32.dll";
        return;
    }
    if (!shell32.HasSetCurrentProcessExplicitAppUserModelID()) {
        PH_LOG(PaneHost, diag::kError) << L"Can't find SetCurrentProcessExplicitAppUserModelID in Shell32.dll";
        return;
    }
    HRESULT hr = 0;
    (void)shell32.SetCurrentProcessExplicitAppUserModelID(wstrAppId.c_str(), hr);
    if (hr != 0) {
        PH_LOG(PaneHost, diag::kError) << L"SetCurrentProcessExplicitAppUserModelID, HRESULT=" << hr;
        return;
    }
    if (!shell32.HasGetCurrentProcessExplicitAppUserModelID()) {
        PH_LOG(PaneHost, diag::kError) << L"Can't find GetCurrentProcessExplicitAppUserModelID in Shell32.dll";
        return;
    }
    LPWSTR pszAppId = nullptr;
    (void)shell32.GetCurrentProcessExplicitAppUserModelID(&pszAppId, hr);
    if (hr != 0) {
        PH_LOG(PaneHost, diag::kError) << L"GetCurrentProcessExplicitAppUserModelID, HRESULT=" << hr;
        return;
    }
    PH_LOG(PaneHost, diag::kTrace) << L"AppUserModelId=" << (pszAppId ? pszAppId : L"");
    CoTaskMemFree(pszAppId);
}

void CPaneShellApp::ExtendSearchPath()
{
    std::wstring wstrCurrent(kEnvironmentCapacity, L'\0');
    if (!_wgetcwd(wstrCurrent.data(), static_cast<int>(kEnvironmentCapacity))) {
        PH_LOG(PaneHost, diag::kError) << L"_wgetcwd fail, Err=" << GetLastError();
        return;
    }
    wstrCurrent.resize(wstrCurrent.find(L'\0'));

    std::wstring wstrPath(kEnvironmentCapacity, L'\0');
    DWORD dwLength = GetEnvironmentVariableW(L"PATH", wstrPath.data(), kEnvironmentCapacity);
    if (dwLength >= kEnvironmentCapacity) {
        // A PATH that does not fit the buffer would come back empty, and setting the result would lose it.
        PH_LOG(PaneHost, diag::kWarning) << L"PATH is too long to be extended; it is left as it is.";
        return;
    }
    wstrPath.resize(dwLength); // 0 when there is no PATH
    std::wstring wstrNewPath = wstrPath + kPathListSeparator + wstrCurrent;
    if (wstrNewPath.size() >= kEnvironmentCapacity) {
        PH_LOG(PaneHost, diag::kWarning) << L"PATH is too long to be extended; it is left as it is.";
        return;
    }
    SetEnvironmentVariableW(L"PATH", wstrNewPath.c_str());
}
