// BoundedWork: runs a piece of work on a thread of its own and waits for it no longer than a budget; work
// that overruns is left to finish in the background, and only a few such may still run for one owner.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace os::browser {

// Owned by one page's image cache and used on its UI thread.
class BoundedWork {
public:
    explicit BoundedWork(int maximumOverrunning) : m_maximum(maximumOverrunning) {}

    enum class Outcome {
        Finished, // within the budget
        Overran,  // it finishes on its own, so it must own everything it touches
        Refused,  // too many earlier pieces still overrun: it never started
    };
    Outcome Run(std::function<void()> work, std::chrono::milliseconds budget);
    // How many overrunning pieces still run.
    int Overrunning() const { return m_overrunning->load(); }

private:
    std::shared_ptr<std::atomic<int>> m_overrunning = std::make_shared<std::atomic<int>>(0);
    int m_maximum;
};

} // namespace os::browser
