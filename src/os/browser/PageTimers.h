// PageTimers: a page's script timers (setTimeout, setInterval) on one timer of the host's message window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <vector>

namespace os::browser {

class PageSite;

// Used on the page's UI thread. The window timer is set for the earliest timer due and killed when none is left.
class PageTimers {
public:
    explicit PageTimers(PageSite& site);
    ~PageTimers();
    PageTimers(const PageTimers&) = delete;
    PageTimers& operator=(const PageTimers&) = delete;

    // Returns an id > 0.
    std::uint32_t Start(std::uint32_t delayMs, bool repeat);
    void Stop(std::uint32_t id);
    // The timers due now, in the order they fall due (and were set, for equal times); repeating ones are set
    // again. A timer started while these fire waits for the next round. Sets the window timer again.
    std::vector<std::uint32_t> TakeDue();
    bool Pending(std::uint32_t id) const { return m_timers.count(id) != 0; }

private:
    struct Due {
        std::chrono::steady_clock::time_point due;
        std::uint64_t sequence;
        std::uint32_t id;
        bool operator>(const Due& other) const
        {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };
    struct State {
        std::uint32_t delayMs;
        bool repeat;
    };

    void Arm();

    PageSite& m_site;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> m_queue;
    std::map<std::uint32_t, State> m_timers;
    std::uint32_t m_nextId = 1;
    std::uint64_t m_sequence = 0;
};

} // namespace os::browser
