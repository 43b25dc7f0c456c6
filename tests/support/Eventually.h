// Eventually: waits until a condition holds, within a guard time, so that a fault fails a test instead of
// hanging it.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Generous: things that should happen at once get this long before the test gives up.
inline constexpr int kGuardMs = 20000;

// True as soon as `condition()` is true; false when it is still false after `guardMs`.
template <typename Condition>
bool Eventually(Condition condition, int guardMs = kGuardMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testsupport
