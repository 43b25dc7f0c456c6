/*
 * Turns a data: URL into its media type and bytes. Decode splits the header from the data at the
 * first comma and percent-decodes the data. When the header lists base64, it decodes that too
 * through GLib. ReadDataUrl wraps the result as an HTTP-style reply, so it can be used where a
 * fetched resource is expected.
 */
#include "os/browser/DataUrl.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "os/browser/CssValueText.h"
#include "os/browser/Url.h"

namespace os::browser {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(TrimCss(text));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::optional<std::string> DecodeBase64(const std::string& text)
{
    // Blanks may wrap the data; every other character must belong to the alphabet.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=')
            return std::nullopt;
        clean += c;
    }
    // Base64 is padded with '=' up to a multiple of four characters, so 6 characters of data get
    // two '=' before g_base64_decode sees them.
    while (clean.size() % 4 != 0)
        clean += '=';
    gsize length = 0;
    guchar* decoded = g_base64_decode(clean.c_str(), &length);
    // The decoded bytes are copied into a std::string, and the GLib buffer is freed with g_free
    // right after.
    std::string bytes(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    return bytes;
}

} // namespace

bool DataUrl::Is(std::string_view url)
{
    url = TrimCss(url);
    return url.size() >= 5 && EqualsIgnoringCase(url.substr(0, 5), "data:");
}

std::optional<DataUrl> DataUrl::Decode(std::string_view url)
{
    url = TrimCss(url);
    if (!Is(url))
        return std::nullopt;
    std::string_view rest = url.substr(5);
    // The first comma ends the header; later commas belong to the data.
    std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::string_view header = rest.substr(0, comma);
    std::string_view data = rest.substr(comma + 1);
    // A fragment is not part of the data.
    if (std::size_t hash = data.find('#'); hash != std::string_view::npos)
        data = data.substr(0, hash);
    DataUrl result;
    bool base64 = false;
    std::size_t semicolon = header.find(';');
    // The media type is the header up to the first ';', trimmed and lower-cased. Of the later
    // parameters only base64 has any effect; charset and the rest are dropped.
    result.mediaType = Lower(header.substr(0, semicolon));
    while (semicolon != std::string_view::npos) {
        header = header.substr(semicolon + 1);
        semicolon = header.find(';');
        if (EqualsIgnoringCase(TrimCss(header.substr(0, semicolon)), "base64"))
            base64 = true;
    }
    // A header such as ";base64" leaves the type empty, which falls back to text/plain.
    if (result.mediaType.empty())
        result.mediaType = "text/plain";
    // Percent escapes are undone before any base64 decoding, so "data:,a%20b" gives the bytes "a
    // b".
    std::string decoded = Url::PercentDecode(data);
    if (!base64) {
        result.bytes = std::move(decoded);
        return result;
    }
    auto bytes = DecodeBase64(decoded);
    if (!bytes)
        return std::nullopt;
    result.bytes = std::move(*bytes);
    return result;
}

ScriptHost::HttpReply ReadDataUrl(std::string_view url)
{
    ScriptHost::HttpReply reply;
    auto data = DataUrl::Decode(url);
    if (!data) {
        reply.error = "broken data URL";
        return reply;
    }
    reply.status = 200;
    reply.statusText = "OK";
    // The media type travels as a single Content-Type header line ending in CRLF.
    reply.headers = "Content-Type: " + data->mediaType + "\r\n";
    reply.body = std::move(data->bytes);
    return reply;
}

} // namespace os::browser
