/*
 * Provides the application's platform entry points on this platform. Service launching and the
 * exclusion requests are passed on to CGenericLauncher and CExclusionRequests. An elevated
 * relaunch runs the program again with a marked environment. The remaining calls do nothing beyond
 * returning fixed values.
 */
#include "app/PlatformSeams.h"

#include "app/ExclusionRequests.h"
#include "os/kernel/CommandLine.h"
#include "os/kernel/Handle.h"
#include "os/kernel/Process.h"
#include "os/kernel/Text.h"
#include "platform/GenericLauncher.h"

#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace PlatformSeams {

void InitializeOleAndControls() {}

ORSA_STATUS LaunchService()
{
    return CGenericLauncher::LaunchService();
}

void ShellExecuteRunAs(const std::wstring& wstrProgram)
{
    // The elevated process is this program again, without arguments, in this environment with the
    // administrator's mark added.
    std::vector<wchar_t> block;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        // Any inherited PANEHOST_ELEVATED entry is skipped, so the one added below is the only
        // one.
        if (text.rfind("PANEHOST_ELEVATED=", 0) == 0)
            continue;
        std::wstring wide = os::kernel::Utf8ToWide(text);
        block.insert(block.end(), wide.begin(), wide.end());
        block.push_back(L'\0');
    }
    for (wchar_t c : std::wstring(L"PANEHOST_ELEVATED=1"))
        block.push_back(c);
    // Each entry ends with its own null, and the whole block ends with one more.
    block.push_back(L'\0');
    block.push_back(L'\0');
    std::wstring commandLine = os::kernel::JoinCommandLine({wstrProgram});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(wstrProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, block.data(), nullptr, &startup,
                       &process)) {
        // Neither handle is kept: the child is not waited on, and a failed CreateProcessW is not
        // reported.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

void AddExclusionOfOwnProcess()
{
    CExclusionRequests::Add();
}

void RemoveExclusionOfOwnProcess()
{
    CExclusionRequests::Remove();
}

int GdiplusStartup(UINT_PTR* pToken)
{
    *pToken = 0;
    return 0;
}

void GdiplusShutdown(UINT_PTR) {}

bool SetProcessProxyDirect()
{
    return true;
}

} // namespace PlatformSeams
