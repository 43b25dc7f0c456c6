/*
 * Runs a page's http requests on detached worker threads and hands each reply back on the page's
 * thread. Start or Answer files a shared record under a new id, and that id is posted to the
 * site's message window. Complete, run from the message loop, removes the record and calls its
 * callback, so a cancelled request's late post finds nothing.
 */
#include "os/browser/PageRequests.h"

#include <thread>

#include "os/browser/HttpClient.h"
#include "os/browser/PageSite.h"
#include "os/user/WinUser.h"

namespace os::browser {

PageRequests::PageRequests(PageSite& site) : m_site(site)
{
}

PageRequests::~PageRequests()
{
    for (auto& [id, pending] : m_pending)
        pending->cancel = true;
}

std::uint32_t PageRequests::Start(const ScriptHost::HttpRequest& request, Done done,
                                  std::function<bool(const std::string& url)> check)
{
    std::uint32_t id = m_site.NextRequestId();
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    m_pending[id] = pending;
    ScriptHost::HttpRequest copy = request;
    // A timeout of zero means none was given, so the site's setting applies.
    if (!copy.timeoutMs)
        copy.timeoutMs = m_site.Settings().requestTimeoutMs;
    HWND window = m_site.MessageWindow();
    HttpClient::Prepare();
    // The lambda holds its own shared pointer, so the record outlives a Cancel or this object;
    // only the cancel flag tells the worker to give up.
    std::thread([pending, copy, window, id, check] {
        pending->reply = HttpClient::Perform(copy, &pending->cancel, check);
        PostMessageW(window, kRequestDoneMessage, 0, static_cast<LPARAM>(id));
    }).detach();
    return id;
}

std::uint32_t PageRequests::Answer(ScriptHost::HttpReply reply, Done done)
{
    std::uint32_t id = m_site.NextRequestId();
    auto pending = std::make_shared<Pending>();
    pending->reply = std::move(reply);
    pending->done = std::move(done);
    m_pending[id] = pending;
    PostMessageW(m_site.MessageWindow(), kRequestDoneMessage, 0, static_cast<LPARAM>(id));
    return id;
}

void PageRequests::Cancel(std::uint32_t id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    it->second->cancel = true;
    m_pending.erase(it);
}

bool PageRequests::Complete(std::uint32_t id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return false;
    // Copied before erasing so the record lives through the callback; erasing first keeps the map
    // consistent if done starts or cancels requests.
    std::shared_ptr<Pending> pending = it->second;
    m_pending.erase(it);
    if (pending->done)
        pending->done(pending->reply);
    return true;
}

} // namespace os::browser
