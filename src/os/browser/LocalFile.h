// LocalFile: a local file read as a page load reads it.
#pragma once

#include <string>

#include "os/browser/ScriptHost.h"

namespace os::browser {

// 200 with the file's bytes, 404 when it does not exist, 403 when it cannot be read, is a folder or is
// larger than a page may load.
ScriptHost::HttpReply ReadLocalFile(const std::string& path);

} // namespace os::browser
