// MimeTypes: the content type of a file by the end of its name, from an extra list and the built-in table.
#pragma once

#include <string>
#include <string_view>

namespace server {

class MimeTypes {
public:
    // `extra` is the "mime_types" option: comma-separated "ext=type" items, tried before the built-in table.
    // Extensions match case-insensitively at the end of the path; anything unknown is "text/plain".
    static std::string_view Lookup(std::string_view path, std::string_view extra);
};

} // namespace server
