/*
 * Loads what a built document names in two phases that share one pending count. Start scans the
 * elements in document order, records inline scripts at once, and fetches external scripts,
 * stylesheets and images; each completion calls ResourceDone. When the count first reaches zero,
 * the stylesheets are installed, the scripts run in order and DOMContentLoaded fires. Then the
 * images that layout reports missing are fetched under a fresh count, and when that count reaches
 * zero the page finishes. A page that is no longer current stops this at each step.
 */
#include "os/browser/PageLoad.h"

#include <cctype>

#include "os/browser/DomDocument.h"
#include "os/browser/LayoutTree.h"
#include "os/browser/Page.h"
#include "os/browser/PageContainer.h"
#include "os/browser/PageHostEvents.h"
#include "os/browser/PageScript.h"
#include "os/browser/Url.h"

namespace os::browser {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A script with no type or an empty one runs. Otherwise the lowercased type must mention
// javascript or ecmascript or be exactly module, so "text/JavaScript" runs and "text/template"
// does not.
bool IsScript(const DomNode& element)
{
    const std::string* type = element.GetAttribute("type");
    if (!type || type->empty())
        return true;
    std::string lower = Lower(*type);
    return lower.find("javascript") != std::string::npos || lower.find("ecmascript") != std::string::npos ||
           lower == "module";
}

bool IsStyleSheetLink(const DomNode& element)
{
    const std::string* rel = element.GetAttribute("rel");
    // rel matches case-insensitively anywhere in its text, so "alternate stylesheet" counts; a
    // link without an href never does.
    return rel && element.GetAttribute("href") && Lower(*rel).find("stylesheet") != std::string::npos;
}

bool Succeeded(const ScriptHost::HttpReply& reply)
{
    // Only 2xx replies count, so a 304 or a redirect status is a failure.
    return reply.status >= 200 && reply.status < 300;
}

} // namespace

void PageLoad::Start()
{
    // The pending count starts at one so that loads finishing at once cannot end the phase before every
    // load has been started.
    m_pending = 1;
    int inlineCount = 0;
    DomDocument& document = m_page.Document();
    for (DomNode* element : document.Elements(document.Root())) {
        const std::string& tag = element->Tag();
        if (tag == "script" && IsScript(*element))
            StartScript(*element, inlineCount);
        else if (tag == "link" && IsStyleSheetLink(*element))
            StartStyleSheet(*element);
        else if (tag == "img" && element->GetAttribute("src"))
            StartImage(ResolveReference(*element->GetAttribute("src")), false);
    }
    // Drops the starting count of one; if every load has already finished, this ends the phase.
    ResourceDone();
}

std::string PageLoad::ResolveReference(const std::string& reference) const
{
    auto resolved = Url::Resolve(m_page.Url(), reference);
    return resolved ? resolved->ToString() : reference;
}

void PageLoad::StartScript(const DomNode& element, int& inlineCount)
{
    // The callback keeps the index rather than a reference, because later emplace_back calls may
    // move the vector's elements.
    std::size_t index = m_scripts.size();
    m_scripts.emplace_back();
    const std::string* src = element.GetAttribute("src");
    if (!src) {
        // Inline scripts are named after the page URL and numbered in document order, so the
        // second is the URL plus "#script2". They are ready without a fetch.
        m_scripts[index].name = m_page.Url() + "#script" + std::to_string(++inlineCount);
        m_scripts[index].code = element.TextContent();
        m_scripts[index].loaded = true;
        return;
    }
    std::string absolute = ResolveReference(*src);
    m_scripts[index].name = absolute;
    ++m_pending;
    m_page.Fetch(absolute, [this, index, absolute](const ScriptHost::HttpReply& reply) {
        if (Succeeded(reply)) {
            m_scripts[index].code = reply.body;
            m_scripts[index].loaded = true;
        } else {
            // A failed script stays not loaded and is skipped when scripts run. The message names
            // the HTTP status, or the transport error text when the status is 0.
            m_page.Events().ScriptError("script " + absolute + " could not be loaded (" +
                                        (reply.status ? std::to_string(reply.status) : reply.error) + ")");
        }
        ResourceDone();
    });
}

void PageLoad::StartStyleSheet(const DomNode& element)
{
    std::string absolute = ResolveReference(*element.GetAttribute("href"));
    ++m_pending;
    m_page.Fetch(absolute, [this, absolute](const ScriptHost::HttpReply& reply) {
        if (Succeeded(reply))
            m_styleSheets[absolute] = reply.body;
        else
            m_page.Events().Console(PageHostEvents::ConsoleLevel::Warn, "stylesheet " + absolute + " could not be loaded");
        ResourceDone();
    });
}

void PageLoad::StartImage(const std::string& url, bool relayout)
{
    ImageCache& images = m_page.Images();
    // Any cached entry, whether loaded, failed or a placeholder, means the image is already
    // handled.
    if (images.Contains(url))
        return;
    images.AddFailure(url); // a placeholder, so one image is loaded once
    ++m_pending;
    m_page.Fetch(url, [this, url, relayout](const ScriptHost::HttpReply& reply) {
        if (!Succeeded(reply) || !m_page.Images().Add(url, reply.body))
            m_page.Events().Console(PageHostEvents::ConsoleLevel::Warn, "image " + url + " could not be loaded");
        // Images that layout asked for make layout take the new resources into account.
        if (relayout)
            m_page.Layout().ResourcesChanged();
        ResourceDone();
    });
}

void PageLoad::ResourceDone()
{
    // On a page that is no longer current the count is not even lowered, so no phase advances.
    if (!m_page.Current() || --m_pending > 0)
        return;
    // The second time the count reaches zero marks the end of the image phase, which completes the
    // page.
    if (m_scriptsRun) {
        m_page.Finish();
        return;
    }
    m_scriptsRun = true;
    m_page.Container().SetStyleSheets(m_styleSheets);
    m_page.Layout().StyleSheetsChanged();
    RunScripts();
    if (!m_page.Current())
        return;
    // Layout asks for the images the element scan could not see (CSS backgrounds, images made by script);
    // the document completes after those too. Laying out a large page costs, so only a page that can have
    // such images is laid out here.
    if (MayHaveUnseenImages())
        m_page.LayoutIfNeeded();
    // The count restarts at one for the same reason as in Start; with no missing images, the call
    // below completes the page at once.
    m_pending = 1;
    for (const std::string& url : m_page.Container().TakeMissingImages())
        StartImage(url, true);
    ResourceDone();
}

void PageLoad::RunScripts()
{
    for (const Script& script : m_scripts) {
        // A script that failed to load is skipped, but the scripts after it still run.
        if (script.loaded && m_page.Script())
            m_page.Script()->RunScript(script.code, script.name);
        // A script that navigated away ends this document's loading.
        if (!m_page.Current())
            return;
    }
    DomDocument& document = m_page.Document();
    if (m_page.Script() && document.Root())
        m_page.Script()->Dispatch(0, "DOMContentLoaded", "{}", true);
}

bool PageLoad::MayHaveUnseenImages() const
{
    // A text search for "url(" in stylesheets, style elements and style attributes, plus img
    // elements whose source is not cached (such as one whose src script changed), is a cheap check
    // done instead of laying out. False means layout would ask for nothing new.
    for (const auto& [url, text] : m_styleSheets) {
        if (text.find("url(") != std::string::npos)
            return true;
    }
    DomDocument& document = m_page.Document();
    for (DomNode* element : document.Elements(document.Root())) {
        if (element->Tag() == "style" && element->TextContent().find("url(") != std::string::npos)
            return true;
        const std::string* style = element->GetAttribute("style");
        if (style && style->find("url(") != std::string::npos)
            return true;
        const std::string* src = element->GetAttribute("src");
        if (element->Tag() == "img" && src && !m_page.Images().Contains(ResolveReference(*src)))
            return true;
    }
    return false;
}

} // namespace os::browser
