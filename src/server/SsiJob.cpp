/*
 * Expands one page either on a jthread, which raises m_done when it finishes, or directly in the
 * constructor when the wake signal cannot be opened. The worker stores m_finished with release
 * ordering; Finished() reads it with acquire, so m_page, m_opened and m_messages are visible once
 * it reads true.
 */
#include "server/SsiJob.h"

namespace server {

SsiJob::SsiJob(SsiProcessor::Settings settings, std::string path)
{
    if (m_done.Open() != 0) {
        // Without a signal to wait for, the page is expanded here and now.
        settings.report = [this](const std::string& message) { m_messages.push_back(message); };
        // No thread is involved here, so Finished is already true when the constructor returns.
        m_opened = SsiProcessor(std::move(settings)).Run(path, m_page);
        m_finished.store(true, std::memory_order_release);
        return;
    }
    // The lambda takes its own copies of settings and path and adds the stop token, so a stop
    // request reaches the processor's #exec wait.
    m_thread = std::jthread([this, settings = std::move(settings), path = std::move(path)](std::stop_token stop) mutable {
        settings.stop = stop;
        settings.report = [this](const std::string& message) { m_messages.push_back(message); };
        SsiProcessor processor(std::move(settings));
        m_opened = processor.Run(path, m_page);
        m_finished.store(true, std::memory_order_release);
        m_done.Raise();
    });
}

SsiJob::~SsiJob()
{
    // Stop is requested before the join, so a running #exec gives up within about kStopCheckMs
    // instead of its full time limit.
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace server
