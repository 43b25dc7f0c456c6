// WinSvc: the service control manager's calls in their Win32 shapes (OpenSCManagerW, OpenServiceW,
// QueryServiceStatus, StartServiceW, ControlService, CloseServiceHandle) and the calls a service makes to
// report its state (RegisterServiceCtrlHandlerW, SetServiceStatus).
//
// How this manager works here:
//
// Services. A service is the registry key HKEY_LOCAL_MACHINE "System\\CurrentControlSet\\Services\\<name>"
// (names compare case-insensitively) with "ImagePath" (REG_SZ or REG_EXPAND_SZ: the program and its arguments
// as a command line) and "Start" (REG_DWORD; 4 means disabled). A name without such a key is
// ERROR_SERVICE_DOES_NOT_EXIST. A host root marks "System\\CurrentControlSet\\Services" for administrators,
// so only an administrator defines a service or changes what it runs.
//
// State. There is no manager process: every process of a host root reads and writes one state file per service
// (<host root>/services/<name>.state, under a file lock) that records the service's process (pid and the
// kernel's start time of that pid, so a reused pid is never mistaken for the service) and the state the
// service last reported. The state a query answers is real: SERVICE_STOPPED when there is no record or its
// process has ended (exited, killed, or a zombie not yet reaped); otherwise SERVICE_START_PENDING from the
// start until the service reports SERVICE_RUNNING, and SERVICE_STOP_PENDING after a stop request until it ends.
//
// Starting. StartServiceW spawns the image in a process group of its own, standard handles on /dev/null, in the
// folder "/", with a clean environment (nothing of the starter's): PATH (the system's folders), PANEHOST_ROOT
// (the host root, absolute) and PANEHOST_SERVICE_NAME=<name>; the service calls RegisterServiceCtrlHandlerW with
// that name and SetServiceStatus(SERVICE_RUNNING) once it is ready. A stop request (ControlService with
// SERVICE_CONTROL_STOP) sends the service SIGTERM.
//
// Access. The manager and services are opened with access rights checked as Windows checks them for a
// standard user: anyone may connect to the manager, enumerate and query; only an administrator (see
// os::registry::Elevation) may open the manager for more, or a service for more than the read rights
// (SERVICE_QUERY_CONFIG, SERVICE_QUERY_STATUS, SERVICE_ENUMERATE_DEPENDENTS, SERVICE_INTERROGATE,
// READ_CONTROL): asking for more gives ERROR_ACCESS_DENIED. Each call checks the right it needs on the handle.
//
// Errors: ERROR_INVALID_HANDLE for unknown handles (or one of the wrong kind), ERROR_ACCESS_DENIED,
// ERROR_SERVICE_DOES_NOT_EXIST, ERROR_SERVICE_ALREADY_RUNNING, ERROR_SERVICE_DISABLED, ERROR_SERVICE_NOT_ACTIVE,
// ERROR_INVALID_SERVICE_CONTROL, ERROR_BAD_EXE_FORMAT / ERROR_FILE_NOT_FOUND (an image that cannot be run),
// ERROR_INVALID_PARAMETER, ERROR_INVALID_NAME.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/Handle.h" // the generic and standard rights

using SC_HANDLE = struct SC_HANDLE__*;
using SERVICE_STATUS_HANDLE = struct SERVICE_STATUS_HANDLE__*;

inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_OBJECT_ALREADY_EXISTS = 5010;


// Manager rights.
inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
inline constexpr DWORD SC_MANAGER_LOCK = 0x0008;
inline constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
inline constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0x000F003F;

// Service rights.
inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
inline constexpr DWORD SERVICE_INTERROGATE = 0x0080;
inline constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;

// Service states.
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
inline constexpr DWORD SERVICE_DISABLED = 4;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// `machineName` must be null or empty (this machine); `databaseName` null or "ServicesActive".
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
BOOL CloseServiceHandle(SC_HANDLE handle);
// Needs SERVICE_QUERY_STATUS.
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
// Needs SERVICE_START. The arguments are appended to the image's command line.
BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments);
// SERVICE_CONTROL_STOP needs SERVICE_STOP; SERVICE_CONTROL_INTERROGATE needs SERVICE_INTERROGATE and only
// fills the status. The status is filled whenever the service exists.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);

// The service's side. A stop request reaches the service as SIGTERM, which the service handles itself; the
// handler is accepted for the call's shape and never called. The name must be the one the manager started
// the service under (PANEHOST_SERVICE_NAME), else ERROR_SERVICE_DOES_NOT_EXIST.
using LPHANDLER_FUNCTION = void (*)(DWORD control);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler);
// Records the state the service reports (only dwCurrentState is kept).
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);
