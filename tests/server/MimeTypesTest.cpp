// Content types by the end of a file's name: the built-in table, the extra list before it, and the fallback.
#include "server/MimeTypes.h"

#include <gtest/gtest.h>

using server::MimeTypes;

namespace {

// Each extension is looked up with an empty extra list, once in lower case and once in upper case.
// The two-part "tar.gz" is one of the extensions.
TEST(MimeTypesTest, EveryBuiltInExtensionHasItsType)
{
    struct Case {
        const char* extension;
        const char* type;
    } cases[] = {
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
    // The build fails if a row is added or removed without changing this count.
    static_assert(std::size(cases) == 35);
    for (const auto& c : cases) {
        std::string lower = std::string("/folder/file.") + c.extension;
        std::string upper = lower;
        // The whole path is upper-cased, folder included, so the lookup must ignore case
        // throughout.
        for (auto& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(MimeTypes::Lookup(lower, ""), c.type) << lower;
        EXPECT_EQ(MimeTypes::Lookup(upper, ""), c.type) << upper;
    }
}

// The extra list holds comma-separated "extension=type" items, and a leading dot on the extension
// is optional. Its entries win over the built-in table. An extension that is not in the list falls
// back to the built-in table, and then to text/plain.
TEST(MimeTypesTest, ExtraListComesFirstAndUnknownIsPlainText)
{
    struct Case {
        const char* path;
        const char* extra;
        const char* type;
    } cases[] = {
        {"/a.gif", ".gif=image/x-own,png=image/x-other", "image/x-own"},
        {"/a.png", ".gif=image/x-own,png=image/x-other", "image/x-other"},
        {"/a.exe", "foo=x/y", "application/octet-stream"},
        {"/a.unknown", "", "text/plain"},
        {"/noextension", "", "text/plain"},
        {"/agif", "", "text/plain"},       // the extension follows a dot
        {"/a.mpeg3", "", "text/plain"},    // and ends the name
        {"/archive.tar.gz", "", "application/x-tar-gz"},
        {"/a.html", "broken,html", "text/html"}, // items without "=" are skipped
    };
    for (const auto& c : cases)
        EXPECT_EQ(MimeTypes::Lookup(c.path, c.extra), c.type) << c.path << " with [" << c.extra << "]";
}

} // namespace
