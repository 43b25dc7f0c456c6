/*
 * Runs a page's script timers on the one kScriptTimer of the site's message window. A map holds
 * the live timers by id, and a min-heap holds their due times, ordered by time and then by a
 * sequence number. Stop only erases from the map; the timer's heap entry stays and is dropped when
 * Arm or TakeDue reaches it.
 */
#include "os/browser/PageTimers.h"

#include <algorithm>

#include "os/browser/PageSite.h"
#include "os/user/WinUser.h"

namespace os::browser {

PageTimers::PageTimers(PageSite& site) : m_site(site)
{
}

PageTimers::~PageTimers()
{
    KillTimer(m_site.MessageWindow(), kScriptTimer);
}

std::uint32_t PageTimers::Start(std::uint32_t delayMs, bool repeat)
{
    std::uint32_t id = m_nextId++;
    m_timers[id] = State{delayMs, repeat};
    m_queue.push(Due{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), m_sequence++, id});
    Arm();
    return id;
}

void PageTimers::Stop(std::uint32_t id)
{
    m_timers.erase(id);
}

void PageTimers::Arm()
{
    while (!m_queue.empty() && !m_timers.count(m_queue.top().id))
        m_queue.pop();
    HWND window = m_site.MessageWindow();
    if (m_queue.empty()) {
        KillTimer(window, kScriptTimer);
        return;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_queue.top().due - std::chrono::steady_clock::now());
    // A due time already past gives a wait below 1 and becomes 1 ms; longer waits are capped at
    // 0x7FFFFFFF ms.
    UINT ms = wait.count() < 1 ? 1 : static_cast<UINT>(std::min<long long>(wait.count(), 0x7FFFFFFF));
    SetTimer(window, kScriptTimer, ms, nullptr);
}

std::vector<std::uint32_t> PageTimers::TakeDue()
{
    auto now = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> due;
    while (!m_queue.empty() && m_queue.top().due <= now) {
        Due timer = m_queue.top();
        m_queue.pop();
        auto it = m_timers.find(timer.id);
        if (it == m_timers.end())
            continue;
        due.push_back(timer.id);
        if (it->second.repeat) {
            // At least 1 ms, so a repeating timer queued again at now plus its delay falls after
            // `now` and is not taken a second time in this same loop.
            auto delay = std::chrono::milliseconds(std::max<std::uint32_t>(it->second.delayMs, 1));
            m_queue.push(Due{now + delay, m_sequence++, timer.id});
        } else {
            m_timers.erase(it);
        }
    }
    Arm();
    return due;
}

} // namespace os::browser
