// LauncherWindow: the session agent's message window of class "dockKeeper.WndClass", which hears the launcher's
// "Norvale.Corvane.LauncherEvent" from other processes, and the watchdog's reload event.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <thread>

// Runs on a thread of its own from construction to destruction: the window, published to the session so that
// other processes find it, and a loop that waits for its messages and for the event
// "Global\\EVENT_ID_CORVANE_WATCHDOG_RELOAD" together. Each launcher message is reported as "launcher event"
// and each reload as "watchdog reload", through the given reporter (called on that thread).
class LauncherWindow {
public:
    static constexpr const wchar_t* kClassName = L"dockKeeper.WndClass";
    static constexpr const wchar_t* kLauncherMessage = L"Norvale.Corvane.LauncherEvent";
    static constexpr const wchar_t* kWatchdogReloadEvent = L"Global\\EVENT_ID_CORVANE_WATCHDOG_RELOAD";

    explicit LauncherWindow(std::function<void(const std::string&)> report);
    ~LauncherWindow();
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    // False (after reporting why) when the window or the event could not be made.
    bool Started() const { return m_started; }

private:
    void Run(std::promise<bool>& ready);

    std::function<void(const std::string&)> m_report;
    std::thread m_thread;
    unsigned long m_threadId = 0;
    bool m_started = false;
};
