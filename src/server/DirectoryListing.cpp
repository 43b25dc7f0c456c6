/*
 * Lists a folder as an HTML page: Render reads its entries, skips password files and names that
 * cannot be stat'ed, sorts them into Row records, and writes one table row per entry, escaping
 * names with EscapeHtml for the text and EncodeUri for links.
 */
#include "server/DirectoryListing.h"

#include "server/RequestPath.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace server {

namespace {

// Escapes the five characters that could end a tag or a quoted attribute, so a file name can
// appear both in text and inside href="...".
std::string EscapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Percent-encodes every byte except unreserved ones and '/', e.g. a space (0x20) gives kHex[2] and
// kHex[0], so "%20".
std::string EncodeUri(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

struct Row {
    std::string name;
    bool folder;
    unsigned long long size;
    std::time_t modified;
};

} // namespace

// Below 1 MiB the size is divided as an integer, so 1536 gives "1k"; 1572864 gives "1.5M".
std::string DirectoryListing::FormatSize(unsigned long long size)
{
    char text[32];
    if (size < 1024)
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(size));
    else if (size < 1024 * 1024)
        std::snprintf(text, sizeof text, "%luk", static_cast<unsigned long>(size / 1024));
    else
        std::snprintf(text, sizeof text, "%.1fM", static_cast<double>(size) / (1024.0 * 1024.0));
    return text;
}

bool DirectoryListing::Render(const std::string& folder, const std::string& uriPath, std::string& page)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return false;
    std::vector<Row> rows;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (RequestPath::NamesPasswordFile(name))
            continue;
        struct stat info{};
        // stat follows links, so a link to a folder is listed as a folder, and a dangling link
        // fails here and is left out.
        if (stat(entry.path().c_str(), &info) != 0)
            continue;
        rows.push_back({name, S_ISDIR(info.st_mode), static_cast<unsigned long long>(info.st_size), info.st_mtime});
    }
    // Folders come before files; within each group names sort by byte value, so "B" precedes "a".
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });

    std::string title = "Index of " + EscapeHtml(uriPath);
    page = "<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1><table cellpadding=\"2\"><tr><th>Name</th><th>Modified</th><th>Size</th></tr>\n";
    // At the root there is no parent to link to.
    if (uriPath != "/")
        page += "<tr><td><a href=\"..\">Parent directory</a></td><td>&nbsp;</td><td>&nbsp;</td></tr>\n";
    for (const auto& row : rows) {
        std::tm tm{};
        localtime_r(&row.modified, &tm);
        char modified[32];
        std::strftime(modified, sizeof modified, "%d-%b-%Y %H:%M", &tm);
        std::string link = EncodeUri(row.name) + (row.folder ? "/" : "");
        page += "<tr><td><a href=\"" + link + "\">" + EscapeHtml(row.name) + (row.folder ? "/" : "") +
                "</a></td><td>" + modified + "</td><td>" + (row.folder ? "&lt;DIR&gt;" : FormatSize(row.size)) +
                "</td></tr>\n";
    }
    page += "</table></body></html>\n";
    return true;
}

} // namespace server
