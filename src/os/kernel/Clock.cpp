/*
 * Maps the Win32 clock calls onto POSIX clocks: tick counts read CLOCK_BOOTTIME, Sleep waits on
 * CLOCK_MONOTONIC, and the system time turns CLOCK_REALTIME into 100-nanosecond intervals since
 * 1601.
 */
#include "os/kernel/Clock.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ull;

} // namespace

ULONGLONG GetTickCount64()
{
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    // Nanoseconds are truncated to whole milliseconds: tv_sec 5 and tv_nsec 2,500,000 give 5002.
    return static_cast<ULONGLONG>(now.tv_sec) * 1000u + static_cast<ULONGLONG>(now.tv_nsec) / 1000000u;
}

DWORD GetTickCount()
{
    // Keeps the low 32 bits, so the count returns to 0 after 2^32 milliseconds.
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;)
            pause();
    }
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += milliseconds / 1000;
    end.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // At most one carry is needed because both nanosecond parts are below a second: 999,000,000
    // plus 500,000,000 becomes one more second and 499,000,000.
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec += 1;
        end.tv_nsec -= 1000000000L;
    }
    // An absolute deadline, so that signals interrupting the sleep do not stretch it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
    }
}

void GetSystemTimeAsFileTime(LPFILETIME systemTime)
{
    if (!systemTime)
        return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    ULONGLONG value = kUnixEpochAsFileTime + static_cast<ULONGLONG>(now.tv_sec) * 10000000u +
                      static_cast<ULONGLONG>(now.tv_nsec) / 100u;
    systemTime->dwLowDateTime = static_cast<DWORD>(value);
    systemTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
}
