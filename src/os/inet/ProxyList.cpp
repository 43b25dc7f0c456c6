/*
 * Parses WinINet-style proxy lists into entries that each hold an optional scheme and a host:port,
 * with an empty proxy for DIRECT. It also picks the route for a scheme and matches hosts against
 * bypass lists with case-insensitive wildcards.
 */
#include "os/inet/ProxyList.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace os::inet {
namespace {

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        // Semicolons and whitespace both separate items, and runs of separators produce no empty
        // items.
        if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool WildcardMatchNoCase(const std::string& text, const std::string& pattern)
{
    // The match backtracks: star remembers the last '*' and mark the text position it covers, and
    // on a mismatch the star takes one more character. For "*.corp" against "a.corp", the star
    // first covers nothing, then "a", and the rest matches.
    std::size_t t = 0, p = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                                           std::tolower(static_cast<unsigned char>(text[t])))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

ProxyList ProxyList::Parse(const std::string& text)
{
    ProxyList list;
    for (std::string part : Split(text)) {
        Entry entry;
        std::size_t equals = part.find('=');
        if (equals != std::string::npos) {
            entry.scheme = Lower(part.substr(0, equals));
            part = part.substr(equals + 1);
            // An entry tagged with any scheme other than http or https is dropped whole.
            if (entry.scheme != "http" && entry.scheme != "https")
                continue; // socks and other schemes are not spoken here

        }
        // DIRECT is kept as an entry with an empty proxy, so it holds its place in the order.
        if (strcasecmp(part.c_str(), "DIRECT") == 0) {
            list.m_entries.push_back(entry);
            continue;
        }
        std::size_t scheme = part.find("://");
        if (scheme != std::string::npos) {
            if (Lower(part.substr(0, scheme)) != "http")
                continue; // only plain proxies are spoken to
            part = part.substr(scheme + 3);
        }
        while (!part.empty() && part.back() == '/')
            part.pop_back();
        std::size_t colon = part.rfind(':');
        bool bracketed = !part.empty() && part.front() == '[';
        std::string host = part;
        std::string port = "80";
        // A colon inside brackets belongs to the IPv6 address, so "[::1]" keeps port 80 while
        // "[::1]:8080" splits after the bracket.
        if (colon != std::string::npos && (!bracketed || part.find(']') < colon)) {
            host = part.substr(0, colon);
            port = part.substr(colon + 1);
        }
        // Checking the length first keeps stoi from overflowing; ports of 0 or above 65535, and
        // hosts that carry URL parts, are rejected.
        if (host.empty() || port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) == 0 ||
            std::stoi(port) > 65535 || host.find_first_of("/?#@") != std::string::npos)
            continue;
        entry.proxy = host + ":" + port;
        list.m_entries.push_back(entry);
    }
    return list;
}

ProxyList::Route ProxyList::For(const std::string& scheme) const
{
    Route route;
    for (const Entry& entry : m_entries) {
        // Entries without a scheme serve every scheme, and the list order is kept.
        if (entry.scheme.empty() || entry.scheme == scheme)
            route.push_back(entry.proxy);
    }
    return route;
}

bool HostIsBypassed(const std::string& host, const std::string& bypassList)
{
    for (const std::string& entry : Split(bypassList)) {
        if (strcasecmp(entry.c_str(), "<local>") == 0) {
            // <local> matches only host names without a dot.
            if (host.find('.') == std::string::npos)
                return true;
        } else if (WildcardMatchNoCase(host, entry)) {
            return true;
        }
    }
    return false;
}

} // namespace os::inet
