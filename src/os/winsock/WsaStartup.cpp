/*
 * Emulates WSAStartup and WSACleanup with nothing but a process-wide counter. WSAStartup checks
 * the requested version, fills WSADATA and increments the counter. WSACleanup decrements it only
 * while it is positive, so an unpaired cleanup fails with WSANOTINITIALISED instead of driving the
 * count below zero.
 */
#include "os/winsock/WsaStartup.h"

#include "os/kernel/LastError.h"

#include <atomic>
#include <cstring>

namespace {
// Winsock's start-up count is process-wide.
std::atomic<int> g_startups{0};
} // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data)
{
    // The low byte is the major version and the high byte the minor, as MakeWord packs them:
    // 0x0202 is 2.2, and 0x0001 is 1.0, which is rejected.
    BYTE major = versionRequested & 0xFF;
    BYTE minor = versionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1)) {
        return static_cast<int>(WSAVERNOTSUPPORTED);
    }
    if (data) {
        std::memset(data, 0, sizeof *data);
        // A request above 2.2 (say 3.0) is granted 2.2; any other accepted request is echoed back.
        data->wVersion = major > 2 || (major == 2 && minor > 2) ? MakeWord(2, 2) : versionRequested;
        data->wHighVersion = MakeWord(2, 2);
        std::strcpy(data->szDescription, "paneHost sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    ++g_startups;
    return 0;
}

int WSACleanup()
{
    int count = g_startups.load();
    // On failure, compare_exchange_weak reloads count, so concurrent cleanups each take exactly
    // one; the loop stops without decrementing once count is 0.
    while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) {
        SetLastError(WSANOTINITIALISED);
        return -1;
    }
    return 0;
}
