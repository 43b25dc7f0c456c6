/*
 * Chooses a content type for a path from the end of its name. The "extension=type" pairs the
 * caller passes are checked before the built-in table, so they override it. Both lists are
 * searched in order and the first match wins. A path that matches nothing is served as text/plain.
 */
#include "server/MimeTypes.h"

#include <strings.h>
#include <utility>

namespace server {

namespace {

struct MimeEntry {
    std::string_view extension;
    std::string_view type;
};

// Order matters: "tar.gz" comes before "gz", so "a.tar.gz" gets application/x-tar-gz.
constexpr MimeEntry kBuiltIn[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"txt", "text/plain"},
    {"css", "text/css"},
    {"ico", "image/x-icon"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"torrent", "application/x-bittorrent"},
    {"wav", "audio/x-wav"},
    {"mp3", "audio/x-mp3"},
    {"mid", "audio/mid"},
    {"m3u", "audio/x-mpegurl"},
    {"ram", "audio/x-pn-realaudio"},
    {"ra", "audio/x-pn-realaudio"},
    {"doc", "application/msword"},
    {"exe", "application/octet-stream"},
    {"zip", "application/x-zip-compressed"},
    {"xls", "application/excel"},
    {"tgz", "application/x-tar-gz"},
    {"tar.gz", "application/x-tar-gz"},
    {"tar", "application/x-tar"},
    {"gz", "application/x-gunzip"},
    {"arj", "application/x-arj-compressed"},
    {"rar", "application/x-arj-compressed"},
    {"rtf", "application/rtf"},
    {"pdf", "application/pdf"},
    {"swf", "application/x-shockwave-flash"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"asf", "video/x-ms-asf"},
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
};
// Any change to the table must also update this count, or the build fails.
static_assert(std::size(kBuiltIn) == 35);

// True when `path` ends in "." followed by `extension`, compared without case.
bool EndsWithExtension(std::string_view path, std::string_view extension)
{
    // The path must be longer than the extension so there is room for the dot. An empty extension
    // never matches, and ".htm" on its own matches "htm".
    if (extension.empty() || path.size() <= extension.size())
        return false;
    std::size_t start = path.size() - extension.size();
    return path[start - 1] == '.' && strncasecmp(path.data() + start, extension.data(), extension.size()) == 0;
}

} // namespace

std::string_view MimeTypes::Lookup(std::string_view path, std::string_view extra)
{
    // Items without '=' are skipped, and a leading dot on the extension is optional. With
    // ".foo=text/x-foo" the path "a.FOO" gets "text/x-foo". The result then points into `extra`,
    // so that text must outlive the returned view.
    while (!extra.empty()) {
        std::size_t comma = extra.find(',');
        std::string_view item = extra.substr(0, comma);
        extra = comma == std::string_view::npos ? std::string_view() : extra.substr(comma + 1);
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view extension = item.substr(0, equals);
        if (!extension.empty() && extension.front() == '.')
            extension.remove_prefix(1);
        if (EndsWithExtension(path, extension))
            return item.substr(equals + 1);
    }
    for (const auto& entry : kBuiltIn) {
        if (EndsWithExtension(path, entry.extension))
            return entry.type;
    }
    return "text/plain";
}

} // namespace server
