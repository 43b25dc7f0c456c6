// Service: the service utilities of CorvaneUtility::Service that are not classes: whether a service runs,
// whether it can be opened, and the session agent's watchdog reload.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <string>

namespace CorvaneUtility::Service {

inline constexpr const wchar_t* kWatchdogReloadEvent = L"Global\\EVENT_ID_CORVANE_WATCHDOG_RELOAD";

// True only when the service's current state is running; any failure to open the manager or the service (both
// for generic read), or to query, gives false.
bool IsServiceStarted(const std::wstring& wstrServiceName);

// Opens the manager for generic read and the service with `dwAccess`: 0 when the service opens, else the
// Windows error (logged as "OpenSCManager, GetLastError=" or "OpenService, GetLastError=").
DWORD CheckServiceExists(const std::wstring& wstrServiceName, DWORD dwAccess);

// Sets "Global\\EVENT_ID_CORVANE_WATCHDOG_RELOAD": 0x20FF0000, or 0xE0F00000 + the error when the event does
// not exist or cannot be set.
ORSA_STATUS ReloadWatchDog();

} // namespace CorvaneUtility::Service
