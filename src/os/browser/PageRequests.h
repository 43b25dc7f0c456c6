// PageRequests: a page's http(s) requests, each run to its end on a worker thread of its own; their answers
// come back on the page's thread through the host's message window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "os/browser/ScriptHost.h"

namespace os::browser {

class PageSite;

// Used on the page's UI thread. A worker touches nothing but its own request record and posts its id when
// it is done; a request cancelled or outliving its page is abandoned (its worker gives up early and its
// answer is dropped).
class PageRequests {
public:
    using Done = std::function<void(const ScriptHost::HttpReply&)>;

    explicit PageRequests(PageSite& site);
    ~PageRequests();
    PageRequests(const PageRequests&) = delete;
    PageRequests& operator=(const PageRequests&) = delete;

    // Starts an http(s) request; `done` runs on this thread from the message loop when it ends. `check` is
    // asked (from the worker) before each redirect is followed.
    std::uint32_t Start(const ScriptHost::HttpRequest& request, Done done,
                        std::function<bool(const std::string& url)> check = {});
    // Answers with `reply` from the message loop, as a request would (refused or local requests).
    std::uint32_t Answer(ScriptHost::HttpReply reply, Done done);
    void Cancel(std::uint32_t id);
    // Runs the completion of request `id` (posted by its worker); false when it is not one of this page's.
    bool Complete(std::uint32_t id);

private:
    struct Pending {
        std::atomic<bool> cancel{false};
        ScriptHost::HttpReply reply;
        Done done;
    };

    PageSite& m_site;
    std::map<std::uint32_t, std::shared_ptr<Pending>> m_pending;
};

} // namespace os::browser
