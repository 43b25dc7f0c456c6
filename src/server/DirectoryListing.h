// DirectoryListing: the HTML page that lists a folder when directory listing is on.
#pragma once

#include <string>

namespace server {

class DirectoryListing {
public:
    // The page for `folder`, reached at `uriPath` (which ends in "/"). Names are escaped for HTML and links
    // are URL-encoded. ".htpasswd" files are left out. False when the folder cannot be read.
    static bool Render(const std::string& folder, const std::string& uriPath, std::string& page);

    // Size as "%lu" bytes below 1 KiB, "%luk" below 1 MiB, "%.1fM" above.
    static std::string FormatSize(unsigned long long size);
};

} // namespace server
