// SsiJob: expands one server-side-include page on a thread of its own, so that the commands of its "#exec"
// directives do not hold the thread that polls the engine (and every other client) while they run.
#pragma once

#include "os/winsock/WakeSignal.h"
#include "server/SsiProcessor.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace server {

// Created and read by the polling thread; the job's thread only expands the page and raises the signal.
// Messages for the error log are kept for the polling thread, which knows the client they belong to.
class SsiJob {
public:
    SsiJob(SsiProcessor::Settings settings, std::string path);
    // Asks the thread to stop (a command still running is ended) and waits for it.
    ~SsiJob();
    SsiJob(const SsiJob&) = delete;
    SsiJob& operator=(const SsiJob&) = delete;

    // Readable once the page is expanded; -1 when it was expanded in the constructor already.
    int Fd() const { return m_done.Valid() ? m_done.Fd() : -1; }
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }

    // Valid once Finished: whether the page itself could be opened, the text, and the messages.
    bool Opened() const { return m_opened; }
    std::string& Page() { return m_page; }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    os::winsock::WakeSignal m_done;
    std::atomic<bool> m_finished{false};
    bool m_opened = false;
    std::string m_page;
    std::vector<std::string> m_messages;
    std::jthread m_thread; // last: it starts once everything it uses exists
};

} // namespace server
