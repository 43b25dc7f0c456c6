/*
 * Checks a request path in two stages. Normalize works purely on text: it decodes escapes and
 * resolves dot segments. StaysBelow uses realpath on disk to confirm that the resolved file, links
 * included, lies under a canonical root. NamesPasswordFile and Canonical are small helpers used
 * alongside these.
 */
#include "server/RequestPath.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <strings.h>
#include <vector>

namespace server {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool RequestPath::Decode(std::string_view encoded, std::string& decoded)
{
    decoded.clear();
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded.push_back(encoded[i]);
            continue;
        }
        // Each '%' needs two more characters: "%41" (size 3, i = 0) passes, while "%4" at the end
        // fails.
        if (i + 2 >= encoded.size())
            return false;
        int high = HexValue(encoded[i + 1]);
        int low = HexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // For example, "%2e" gives high 2 and low 14, so 2*16+14 = 46, which is '.'.
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

HttpError RequestPath::Normalize(std::string_view encoded, std::string& normalized)
{
    normalized.clear();
    if (encoded.empty() || encoded.front() != '/')
        return {400, "Bad URI"};
    // An encoded slash would make one segment look like two after decoding; nothing legitimate needs it.
    for (std::size_t i = 0; i + 2 < encoded.size(); ++i) {
        if (encoded[i] == '%' && encoded[i + 1] == '2' && (encoded[i + 2] == 'f' || encoded[i + 2] == 'F'))
            return {403, "Forbidden"};
    }
    std::string decoded;
    if (!Decode(encoded, decoded))
        return {400, "Bad URI"};
    for (char c : decoded) {
        // A NUL would cut the name short at any C file API that takes the result.
        if (c == '\0' || c == '\\')
            return {403, "Forbidden"};
    }

    std::vector<std::string_view> segments;
    std::string_view rest = decoded;
    bool trailingSlash = false;
    // Trace of "/a/./b/../c/": the leading empty segment is skipped, "a" is kept, "." is skipped,
    // "b" is pushed then popped by "..", and "c" is last with a slash after it. The result is
    // "/a/c/". A bare "/" gives no segments and normalises to "/".
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        bool last = slash == std::string_view::npos || rest.empty();
        if (segment == "..") {
            // A ".." with nothing to pop would climb above the root.
            if (segments.empty())
                return {403, "Forbidden"};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        // "/a/", "/a/." and "/a/.." all name a folder.
        if (last)
            trailingSlash = slash != std::string_view::npos || segment == "." || segment == "..";
    }
    for (auto segment : segments) {
        normalized += '/';
        normalized += segment;
    }
    // With no segments left, the result is "/" alone.
    if (segments.empty() || trailingSlash)
        normalized += '/';
    return {};
}

bool RequestPath::NamesPasswordFile(std::string_view normalized)
{
    std::size_t slash = normalized.rfind('/');
    std::string_view name = slash == std::string_view::npos ? normalized : normalized.substr(slash + 1);
    // Only an exact nine-character name matches: "/a/.HTPasswd" does, "/a/x.htpasswd" does not.
    return name.size() == 9 && strncasecmp(name.data(), ".htpasswd", 9) == 0;
}

std::string RequestPath::Canonical(const std::string& path)
{
    // realpath with a null buffer allocates its result, which std::free releases here; failure
    // (e.g. a missing file) gives empty text.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool RequestPath::StaysBelow(const std::string& canonicalRoot, const std::string& path)
{
    if (canonicalRoot.empty())
        return false;
    std::string probe = path;
    std::string real = Canonical(probe);
    // A name that does not exist yet (a PUT target, a missing file) is judged by the folder that holds it.
    while (real.empty()) {
        // Walks up one folder per turn, e.g. "/srv/www/new/f.txt" to "/srv/www/new" to "/srv/www".
        // It stops with false at a path that has no slash or only a leading one.
        std::size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        probe.resize(slash);
        real = Canonical(probe);
    }
    if (real == canonicalRoot)
        return true;
    // The trailing slash keeps a sibling like "/srv/www2" from matching the root "/srv/www".
    std::string prefix = canonicalRoot;
    if (prefix.back() != '/')
        prefix += '/';
    return real.compare(0, prefix.size(), prefix) == 0;
}

} // namespace server
