// PageLoad: the loading of a document: its scripts and stylesheets fetched and its scripts run in document
// order, then DOMContentLoaded, the images that layout asks for, and the document's completion.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "os/browser/ScriptHost.h"

namespace os::browser {

class DomNode;
class Page;

// Used on the page's UI thread; lives as long as its page. Loads finishing at once (files) and loads
// finishing later (http) go through the same count, so the order of the phases never depends on which.
class PageLoad {
public:
    explicit PageLoad(Page& page) : m_page(page) {}
    PageLoad(const PageLoad&) = delete;
    PageLoad& operator=(const PageLoad&) = delete;

    // Starts loading what the built document names.
    void Start();
    // Whether the document's scripts have run (its ready state is past "loading").
    bool ScriptsRun() const { return m_scriptsRun; }

private:
    struct Script {
        std::string name;
        std::string code;
        bool loaded = false;
    };

    void StartScript(const DomNode& element, int& inlineCount);
    void StartStyleSheet(const DomNode& element);
    void StartImage(const std::string& url, bool relayout);
    void ResourceDone();
    void RunScripts();
    bool MayHaveUnseenImages() const;
    std::string ResolveReference(const std::string& reference) const;

    Page& m_page;
    std::vector<Script> m_scripts;
    std::map<std::string, std::string> m_styleSheets;
    int m_pending = 0;
    bool m_scriptsRun = false;
};

} // namespace os::browser
