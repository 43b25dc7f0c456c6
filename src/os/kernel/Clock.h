// Clock: tick counts, sleeping and the system time (GetTickCount, GetTickCount64, Sleep,
// GetSystemTimeAsFileTime).
#pragma once

#include "os/Win32Types.h"

// Milliseconds since the machine started, including time spent suspended; the 32-bit form wraps after about
// 49.7 days, as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Sleep(0) gives up the rest of the time slice; Sleep(INFINITE) never returns.
void Sleep(DWORD milliseconds);
// The current UTC time in 100-nanosecond intervals since 1601-01-01.
void GetSystemTimeAsFileTime(LPFILETIME systemTime);
