// DataUrl: the bytes a data: URL carries ("data:[<media type>][;base64],<data>").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/browser/ScriptHost.h"

namespace os::browser {

struct DataUrl {
    std::string mediaType; // lower case, parameters left out; "text/plain" when not given
    std::string bytes;

    static bool Is(std::string_view url);
    // Null when the URL is not a data: URL or its base64 data is broken.
    static std::optional<DataUrl> Decode(std::string_view url);
};

// A data: URL read as a page load reads a resource: 200 with its bytes and media type, or a failure with
// no answer when it is broken.
ScriptHost::HttpReply ReadDataUrl(std::string_view url);

} // namespace os::browser
