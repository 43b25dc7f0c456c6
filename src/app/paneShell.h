// paneShell: CPaneShellApp, the application object of paneHost: start-up, the command line, the single-instance
// lock, launcher mode and the ordered exit.
#pragma once

#include "app/CommandLineTable.h"
#include "os/Win32Types.h"
#include "os/ui/Application.h"
#include "platform/OrsaStatus.h"

#include <string>
#include <vector>

// One object per process, run on the main thread. All work happens in InitInstance, which always returns false
// (the main thread never runs a message loop): after a complete run the window manager client's read loop has
// ended, and the framework calls ExitInstance at once. The process exit code is always 0.
class CPaneShellApp : public os::ui::Application {
public:
    // The name of the single-instance mutex: "Local\\" followed by the program name.
    static constexpr const wchar_t* kAppRunningLockName = L"Local\\paneHost.exe";
    static constexpr const wchar_t* kAppUserModelId = L"Norvale.Corvane.WindowManager";

    CPaneShellApp();
    ~CPaneShellApp() override;

    // The process arguments, program name first, as the framework receives them from the program's entry.
    void SetArguments(std::vector<std::wstring> arguments);

    // 0x20FF0000 with the host process ID stored; 0xE0FF0001 in launcher mode (no parameter) and on every error.
    ORSA_STATUS ParseCommandLineArg();
    ORSA_STATUS InitAppRunningLock();
    void FiniAppRunningLock();
    ORSA_STATUS ResetProxySetting();
    void LaunchRunAsAdmin();
    void SetAppUserModelId(const std::wstring& wstrAppId);

    bool IsLauncher() const { return m_bLauncher; }
    DWORD GetHostProcessId() const { return m_dwHostProcessId; }

protected:
    bool InitInstance() override;
    int ExitInstance() override;

private:
    bool SetDllSearchFolder();
    void SetUpLog();
    void ExtendSearchPath();

    std::vector<std::wstring> m_arguments;
    std::wstring m_lpCmdLine;
    HANDLE m_hWindowManagerHost = nullptr;
    DWORD m_dwHostProcessId = 0;
    bool m_bLauncher = false;
    HANDLE m_hAppRunningLock = nullptr;
    UINT_PTR m_gdiplusToken = 0;
    bool m_bGdiplusStarted = false;
};
