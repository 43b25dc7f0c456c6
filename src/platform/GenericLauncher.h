// GenericLauncher: CGenericLauncher, which makes sure the platform service runs and tells the session agent that
// a launch happened.
#pragma once

#include "platform/OrsaStatus.h"

// No state of its own; the service it handles is "orsa". Any thread may call it.
class CGenericLauncher {
public:
    static constexpr const wchar_t* kServiceName = L"orsa";
    static constexpr const wchar_t* kLauncherKey = L"Software\\Norvale\\Corvane\\Launcher";
    static constexpr const wchar_t* kLauncherEventMessage = L"Norvale.Corvane.LauncherEvent";
    static constexpr const wchar_t* kSessionAgentClass = L"dockKeeper.WndClass";
    static constexpr const wchar_t* kStartWithoutUacEvent = L"Global\\EVENT_ID_CORVANE_START_ORSA_WITHOUT_UAC";

    // Writes "Enable" = 1, reloads the watchdog, notifies the session agent (failures of these two only
    // logged), then starts the service: 0x20FF0000, 0xE0FF000C when the launcher key cannot be created, or
    // 0xE0110003 when the user lacks the rights to start the service.
    static ORSA_STATUS LaunchService();

private:
    static bool NotifySessionAgent();
    static bool StartThroughServiceManager();
};
