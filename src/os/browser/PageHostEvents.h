// PageHostEvents: what a page host tells the window that hosts it: the navigation events in the browser
// control's order, the page's debug output and script errors, and the page's dialogs.
#pragma once

#include <string>

namespace os::browser {

// Called on the page host's UI thread. Every method has a neutral default, so a host overrides only
// what it uses.
class PageHostEvents {
public:
    enum class ConsoleLevel { Log, Info, Warn, Error };

    // Before a navigation starts (from the host, a link or script); returning false cancels it.
    virtual bool BeforeNavigate(const std::string& url) { return true; }
    // The document's text arrived; its scripts and images are still to come.
    virtual void NavigateComplete(const std::string& url) {}
    // Every script of the document has run and every image has loaded or failed.
    virtual void DocumentComplete(const std::string& url) {}
    // The document could not be loaded: 404 for a missing file, the server's status for http(s), or a
    // transport code (HttpClient) when no answer came.
    virtual void NavigateError(const std::string& url, int status) {}
    // After a navigate-error: true makes the host show its own error page for the URL (a small document
    // naming the status, followed by navigate-complete and document-complete as for any page).
    virtual bool ShowErrorPage(const std::string& url, int status) { return false; }
    // A drag is starting from an element (tag and id attribute) that script did not cancel; false cancels
    // it as script's preventDefault would.
    virtual bool DragStart(const std::string& tag, const std::string& id) { return true; }
    virtual void Console(ConsoleLevel level, const std::string& text) {}
    // A script failed: a syntax error, an exception nobody caught, the time limit or the heap cap.
    virtual void ScriptError(const std::string& text) {}
    virtual void Alert(const std::string& text) {}
    virtual bool Confirm(const std::string& text) { return false; }
    // The page changed what it shows; the host should paint again.
    virtual void Invalidate() {}

protected:
    ~PageHostEvents() = default;
};

} // namespace os::browser
