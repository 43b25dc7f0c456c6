// PageHarnessPump: the message pump template of PageHarness.
#pragma once

#include "os/kernel/Synch.h"
#include "os/user/WinUser.h"

namespace browsertest {

template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds guard)
{
    auto end = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        MSG msg;
        // All queued messages are drained before waiting again; done() is checked after each one,
        // so the pump returns as soon as a dispatched message makes it hold.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (done())
                return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Once the guard has passed, the result is done() checked one last time.
        if (left.count() <= 0)
            return done();
        // The wait is at most 20 ms, so a condition that changes without any message still gets
        // checked again soon.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 20)), QS_ALLINPUT);
    }
    return true;
}

} // namespace browsertest
