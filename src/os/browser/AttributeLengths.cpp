/*
 * Rewrites an element's size attributes in place for as long as an AttributeLengths lives. The
 * constructor runs each listed attribute through HtmlDimension and saves the written value of each
 * one it changes or removes. The destructor puts those saved values back.
 */
#include "os/browser/AttributeLengths.h"

namespace os::browser {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

struct SizeAttribute {
    const char* name;
    bool percent;
};

// `percent` says whether a trailing '%' is kept, and only width and height allow it.
constexpr SizeAttribute kSizeAttributes[] = {{"width", true},        {"height", true}, {"cellspacing", false},
                                             {"cellpadding", false}, {"border", false}, {"hspace", false},
                                             {"vspace", false}};

} // namespace

std::string HtmlDimension(std::string_view text, bool percent)
{
    std::size_t i = 0;
    // Skips HTML whitespace: space, tab, LF, CR and FF.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f'))
        ++i;
    std::size_t start = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == start)
        return {};
    std::size_t end = i;
    // A fraction counts only when a digit follows the dot. "12.5%" reads as "12.5%" (end = 4, then
    // the '%'), and "12." reads as "12".
    if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
        }
        end = i;
    }
    std::string out(text.substr(start, end - start));
    if (percent && end < text.size() && text[end] == '%')
        out += '%';
    return out;
}

AttributeLengths::AttributeLengths(litehtml::string_map& attributes) : m_attributes(attributes)
{
    if (m_attributes.empty())
        return;
    for (const SizeAttribute& size : kSizeAttributes) {
        auto it = m_attributes.find(size.name);
        if (it == m_attributes.end())
            continue;
        std::string read = HtmlDimension(it->second, size.percent);
        // An attribute that already reads as itself is neither touched nor saved, so the
        // destructor restores only what changed.
        if (read == it->second)
            continue;
        m_written.emplace_back(size.name, it->second);
        // A value with no leading number (such as "auto") is removed, so litehtml sees no such
        // attribute.
        if (read.empty())
            m_attributes.erase(it);
        else
            it->second = read;
    }
}

AttributeLengths::~AttributeLengths()
{
    // operator[] recreates the entries that were erased. The saved values are moved out, so the
    // destructor empties m_written.
    for (auto& [name, value] : m_written)
        m_attributes[name] = std::move(value);
}

} // namespace os::browser
