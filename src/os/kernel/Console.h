// Console: console control handlers (SetConsoleCtrlHandler), the way a program learns that the person or
// the system asks it to stop.
//
// The requests come as signals: SIGINT (Ctrl+C at a terminal) is CTRL_C_EVENT and SIGTERM (kill, a service
// manager stopping the process) is CTRL_BREAK_EVENT. As on Windows, a handler runs on a thread of its own, not
// inside the signal, so it may take locks, post messages and log; handlers are asked in the reverse order of
// their registration until one returns TRUE. When none does (or none is registered once the first handler was
// added), the signal's default action follows and the process ends. Before the first handler is added the
// signals keep whatever disposition the process had.
#pragma once

#include "os/Win32Types.h"

inline constexpr DWORD CTRL_C_EVENT = 0;
inline constexpr DWORD CTRL_BREAK_EVENT = 1;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrlType);

// Adds (add TRUE) or removes a handler. A null handler with add TRUE makes the process ignore CTRL_C_EVENT
// (and FALSE restores it); removing a handler that is not registered fails with ERROR_INVALID_PARAMETER.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
