// RequestPath: turns the URL-encoded path of a request into a normalised path below the document root, and
// checks that a file found there does not lead outside the root.
#pragma once

#include "server/HttpRequest.h"

#include <string>
#include <string_view>

namespace server {

class RequestPath {
public:
    // Decodes %XX escapes and resolves "." and ".." segments of `encoded`. The result starts with "/", has no
    // empty, "." or ".." segments and keeps a trailing "/" when the request had one. Refused: a path that
    // does not start with "/" or has a bad escape (400 "Bad URI"); a NUL byte, a backslash, an encoded "/"
    // or a ".." that climbs above the root (403 "Forbidden").
    static HttpError Normalize(std::string_view encoded, std::string& normalized);

    // Decodes %XX escapes (and nothing else); false on a bad escape.
    static bool Decode(std::string_view encoded, std::string& decoded);

    // True when the file name (last segment) is ".htpasswd", whatever its case.
    static bool NamesPasswordFile(std::string_view normalized);

    // True when `path` names something inside (or is) `canonicalRoot` once every symbolic link of `path` is
    // resolved; a path that does not exist is judged by its nearest existing parent folder.
    static bool StaysBelow(const std::string& canonicalRoot, const std::string& path);

    // The canonical (absolute, link-free) form of a folder, or empty text when it does not exist.
    static std::string Canonical(const std::string& path);
};

} // namespace server
