// PlatformSeams: the start-up and exit steps of the application whose parts of the platform are not built
// yet, each behind the call the application makes.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <string>

// Every function here is still empty: it does nothing, logs nothing, and answers as the successful call
// would, so that start-up goes on in the order it has. Each is filled in when its part arrives.
namespace PlatformSeams {

// OleInitialize, InitCommonControlsEx with the class set 0xFF, and ActiveX control hosting in dialogs: the
// window system has no OLE or common controls yet.
void InitializeOleAndControls();

// CGenericLauncher::LaunchService: the service launcher is not built, so launcher mode parses, logs and exits
// without starting the platform service or the session agent.
ORSA_STATUS LaunchService();

// ShellExecuteW with the verb "runas": the shell is not built.
void ShellExecuteRunAs(const std::wstring& wstrProgram);

// The platform client helper and its exclusion requests ("OrsaSysAdapterAddExclusionPid" and
// "OrsaSysAdapterRemoveExclusionPid" of the flow "Workflow_CfgBroker"): the helper is not built.
void AddExclusionOfOwnProcess();
void RemoveExclusionOfOwnProcess();

// GdiplusStartup (0 is Gdiplus::Ok) and GdiplusShutdown: the drawing library is not built.
int GdiplusStartup(UINT_PTR* pToken);
void GdiplusShutdown(UINT_PTR token);

// InternetSetOptionW(INTERNET_OPTION_PROXY) with direct access: the Internet client is not built.
bool SetProcessProxyDirect();

} // namespace PlatformSeams
