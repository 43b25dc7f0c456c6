/*
 * Parses and resolves URLs by plain string splitting. Parse takes off the scheme, then the
 * fragment, then the query, then an authority after "//", leaving the path. Resolve returns an
 * absolute reference as parsed; otherwise it copies the parsed base and replaces the parts the
 * reference supplies, passing paths through RemoveDotSegments. LocalPath and the string builders
 * read the stored parts back. The has-flags tell an absent query or fragment from an empty one, so
 * "x:a?" keeps its '?'.
 */
#include "os/browser/Url.h"

#include <cctype>
#include <vector>

namespace os::browser {

namespace {

bool IsSchemeChar(char c, bool first)
{
    if (std::isalpha(static_cast<unsigned char>(c)))
        return true;
    return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a byte that is not a hex digit, which makes PercentDecode copy the '%' unchanged.
    return -1;
}

// Removes "." and ".." segments; a path that starts with a slash keeps it.
std::string RemoveDotSegments(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    bool absolute = !path.empty() && path[0] == '/';
    if (absolute)
        i = 1;
    bool trailingSlash = false;
    // The loop runs while i <= size so that a path ending in '/' still visits the empty last
    // segment.
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        std::string segment = path.substr(i, end - i);
        // A segment followed by '/', or a final "." or "..", makes the result end in a slash.
        // Example: "/a/b/../c/." gives "/a/c/".
        trailingSlash = end < path.size() || segment == "." || segment == "..";
        if (segment == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (segment != ".") {
            // Only the empty last segment stands for the trailing slash; empty segments before it
            // are kept, so "a//b" stays "a//b".
            if (end == path.size() && segment.empty())
                trailingSlash = true;
            else
                out.push_back(segment);
        }
        i = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (k)
            result += '/';
        result += out[k];
    }
    // A path that reduces to nothing gets no trailing slash: "/.." and "/a/.." both give "/".
    if (trailingSlash && !out.empty())
        result += '/';
    return result;
}

} // namespace

std::optional<Url> Url::Parse(std::string_view text)
{
    std::size_t colon = 0;
    // colon stops at the first byte that cannot be part of a scheme. Anything other than ':' there
    // means the text is not absolute, so "a/b:c" and "/x" are both rejected.
    while (colon < text.size() && IsSchemeChar(text[colon], colon == 0))
        ++colon;
    if (colon == 0 || colon >= text.size() || text[colon] != ':')
        return std::nullopt;
    Url url;
    for (char c : text.substr(0, colon))
        url.m_scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut first, so a '?' inside it stays in the fragment. The query is cut next,
    // so a '/' inside it stays out of the path.
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.m_hasFragment = true;
        url.m_fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.m_hasQuery = true;
        url.m_query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        url.m_hasAuthority = true;
        rest = rest.substr(2);
        std::size_t slash = rest.find('/');
        url.m_authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    url.m_path = rest;
    return url;
}

std::optional<Url> Url::Resolve(std::string_view base, std::string_view reference)
{
    // Blanks around an attribute's URL are not part of it.
    while (!reference.empty() && std::isspace(static_cast<unsigned char>(reference.front())))
        reference.remove_prefix(1);
    while (!reference.empty() && std::isspace(static_cast<unsigned char>(reference.back())))
        reference.remove_suffix(1);
    // Any reference that starts with "letters:" parses, so it is taken as absolute even when its
    // scheme matches the base's.
    if (auto absolute = Parse(reference)) {
        // "file:////abs" keeps its extra slash in the path; LocalPath folds it. A path that does not start
        // with '/' (a data: URL's) has no segments.
        bool hierarchical = !absolute->m_path.empty() && absolute->m_path[0] == '/';
        if (!absolute->IsFile() && hierarchical)
            absolute->m_path = RemoveDotSegments(absolute->m_path);
        return absolute;
    }
    auto baseUrl = Parse(base);
    if (!baseUrl)
        return std::nullopt;
    Url url = *baseUrl;
    // The base's fragment never carries over; only the reference's fragment can appear.
    url.m_hasFragment = false;
    url.m_fragment.clear();
    // An empty reference resolves to the base without its fragment.
    if (reference.empty())
        return url;
    if (reference.substr(0, 2) == "//")
        return Parse(url.m_scheme + ":" + std::string(reference));

    std::string_view rest = reference;
    std::string fragment;
    bool hasFragment = false;
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        hasFragment = true;
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    std::string query;
    bool hasQuery = false;
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        hasQuery = true;
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (!rest.empty()) {
        if (rest[0] == '/') {
            url.m_path = RemoveDotSegments(std::string(rest));
        } else {
            // A relative path replaces the last segment of the base path: base "/a/b/c" with
            // "d/../e" gives "/a/b/d/../e", reduced to "/a/b/e". A base path with no slash at all
            // is treated as the directory "/".
            std::size_t lastSlash = url.m_path.rfind('/');
            std::string directory = lastSlash == std::string::npos ? "/" : url.m_path.substr(0, lastSlash + 1);
            // Keep a doubled leading slash of the base ("//abs/www/") out of the dot-segment pass.
            std::size_t lead = 0;
            while (lead + 1 < directory.size() && directory[lead] == '/' && directory[lead + 1] == '/')
                ++lead;
            url.m_path = directory.substr(0, lead) + RemoveDotSegments(directory.substr(lead) + std::string(rest));
        }
        // A new path drops the base's query unless the reference carries its own.
        url.m_hasQuery = hasQuery;
        url.m_query = query;
    } else if (hasQuery) {
        url.m_hasQuery = true;
        url.m_query = query;
    }
    url.m_hasFragment = hasFragment;
    url.m_fragment = fragment;
    return url;
}

std::string Url::PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test i + 2 < size makes sure both hex digits exist; "%41" becomes 'A', while "%4" or
        // "%zz" is copied as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]);
            int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> Url::LocalPath() const
{
    if (!IsFile())
        return std::nullopt;
    std::string path = PercentDecode(m_path);
    // "file://localhost/abs" names the same file as "file:///abs".
    if (!m_authority.empty() && m_authority != "localhost")
        path = "/" + m_authority + path;
    std::size_t slashes = 0;
    while (slashes < path.size() && path[slashes] == '/')
        ++slashes;
    if (slashes > 1)
        path.erase(0, slashes - 1);
    if (path.empty())
        path = "/";
    return path;
}

std::string Url::ToString() const
{
    std::string text = WithoutFragment();
    if (m_hasFragment)
        text += "#" + m_fragment;
    return text;
}

std::string Url::WithoutFragment() const
{
    std::string text = m_scheme + ":";
    if (m_hasAuthority)
        text += "//" + m_authority;
    text += m_path;
    if (m_hasQuery)
        text += "?" + m_query;
    return text;
}

} // namespace os::browser
