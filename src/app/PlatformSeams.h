// PlatformSeams: the start-up and exit steps of the application whose parts of the platform are not built
// yet, each behind the call the application makes.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <string>

// A function here that is still empty does nothing, logs nothing, and answers as the successful call would, so
// that start-up goes on in the order it has. Each is filled in when its part arrives.
namespace PlatformSeams {

// OleInitialize, InitCommonControlsEx with the class set 0xFF, and ActiveX control hosting in dialogs: the
// window system has no OLE or common controls yet.
void InitializeOleAndControls();

// CGenericLauncher::LaunchService (filled in: the service launcher).
ORSA_STATUS LaunchService();

// ShellExecuteW with the verb "runas" (filled in): the shell is not built, so the program is started again
// directly, with PANEHOST_ELEVATED=1 added to its environment, which is what makes a process an administrator
// here. The result is not examined.
void ShellExecuteRunAs(const std::wstring& wstrProgram);

// The exclusion requests ("OrsaSysAdapterAddExclusionPid" and "OrsaSysAdapterRemoveExclusionPid" of the flow
// "Workflow_CfgBroker") through the process-wide platform client helper (filled in: CExclusionRequests).
void AddExclusionOfOwnProcess();
void RemoveExclusionOfOwnProcess();

// GdiplusStartup (0 is Gdiplus::Ok) and GdiplusShutdown: the drawing library is not built.
int GdiplusStartup(UINT_PTR* pToken);
void GdiplusShutdown(UINT_PTR token);

// InternetSetOptionW(INTERNET_OPTION_PROXY) with direct access: the Internet client is not built.
bool SetProcessProxyDirect();

} // namespace PlatformSeams
