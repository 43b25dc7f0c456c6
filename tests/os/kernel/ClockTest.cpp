#include "os/kernel/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(Clock, FileTimeCountsHundredNanosecondsSince1601)
{
    FILETIME now;
    std::time_t before = std::time(nullptr);
    GetSystemTimeAsFileTime(&now);
    std::time_t after = std::time(nullptr);
    ULONGLONG value = static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    // 1970-01-01 is 11644473600 seconds after 1601-01-01.
    long long seconds = static_cast<long long>(value / 10000000ull) - 11644473600ll;
    EXPECT_GE(seconds, static_cast<long long>(before));
    EXPECT_LE(seconds, static_cast<long long>(after));
}

TEST(Clock, TicksMoveForwardAcrossASleep)
{
    ULONGLONG start = GetTickCount64();
    Sleep(20);
    ULONGLONG end = GetTickCount64();
    EXPECT_GE(end - start, 20u);
    // The 32-bit count is the low half of the 64-bit one.
    DWORD low = GetTickCount();
    ULONGLONG full = GetTickCount64();
    EXPECT_LT(static_cast<DWORD>(full) - low, 1000u);
    Sleep(0); // gives up the time slice and returns
}
