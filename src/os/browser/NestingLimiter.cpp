#include "os/browser/NestingLimiter.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace os::browser {

namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsOneOf(const std::string& tag, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), tag) != names.end();
}

// Elements that never have content.
bool IsVoid(const std::string& tag)
{
    return IsOneOf(tag, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                         "track", "wbr", "keygen", "frame", "basefont", "bgsound", "image"});
}

// Elements whose end tag may be left out: the parser closes them itself, so they do not nest by repetition.
bool ClosesItself(const std::string& tag)
{
    return IsOneOf(tag, {"p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead", "tbody", "tfoot",
                         "colgroup", "caption", "rt", "rp", "rb", "rtc", "head", "body", "html"});
}

// Elements whose content is text up to their own end tag.
bool IsRawText(const std::string& tag)
{
    return IsOneOf(tag, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

// The end of the tag that starts at `open` ('<'), past quoted attribute values; npos when it never ends.
std::size_t TagEnd(std::string_view html, std::size_t open)
{
    char quote = 0;
    for (std::size_t i = open + 1; i < html.size(); ++i) {
        char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            // Quotes only open a value after '=' (possibly with blanks before it).
            std::size_t k = i;
            while (k > open && std::isspace(static_cast<unsigned char>(html[k - 1])))
                --k;
            if (k > open && html[k - 1] == '=')
                quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string TagName(std::string_view html, std::size_t start)
{
    std::size_t end = start;
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '-' || html[end] == ':'))
        ++end;
    return Lower(html.substr(start, end - start));
}

// Where the raw text that starts at `from` ends: at its element's end tag (any letter case), or the end.
std::size_t RawTextEnd(std::string_view html, std::size_t from, const std::string& tag)
{
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        if (at + 2 + tag.size() > html.size())
            break;
        bool same = true;
        for (std::size_t k = 0; k < tag.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(html[at + 2 + k])) == tag[k];
        if (same)
            return at;
    }
    return html.size();
}

} // namespace

std::string LimitNesting(std::string_view html, std::size_t limit)
{
    std::string out;
    std::vector<std::string> open;
    std::size_t copied = 0; // html before this was written out (or left out)
    bool changed = false;
    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= html.size())
            break;
        if (html.compare(lt, 4, "<!--") == 0) {
            std::size_t end = html.find("-->", lt + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        bool closing = html[lt + 1] == '/';
        std::size_t nameStart = lt + (closing ? 2 : 1);
        if (nameStart >= html.size() || !std::isalpha(static_cast<unsigned char>(html[nameStart]))) {
            i = lt + 1;
            continue;
        }
        std::size_t end = TagEnd(html, lt);
        if (end == std::string_view::npos)
            break;
        std::string tag = TagName(html, nameStart);
        i = end + 1;
        if (closing) {
            auto it = std::find(open.rbegin(), open.rend(), tag);
            if (it != open.rend())
                open.erase(it.base() - 1, open.end());
            continue;
        }
        if (IsRawText(tag)) {
            i = RawTextEnd(html, i, tag);
            continue;
        }
        bool selfClosing = end > lt && html[end - 1] == '/';
        if (IsVoid(tag) || selfClosing || ClosesItself(tag))
            continue;
        if (open.size() < limit) {
            open.push_back(tag);
            continue;
        }
        // Too deep: the start tag is left out.
        out.append(html.substr(copied, lt - copied));
        copied = end + 1;
        changed = true;
    }
    if (!changed)
        return std::string(html);
    out.append(html.substr(copied));
    return out;
}

} // namespace os::browser
