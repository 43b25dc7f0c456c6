#include "os/browser/ScriptPrelude.h"

namespace os::browser {

// The text of script/prelude.js, embedded by the build.
extern const char kPreludeText[];

const char* ScriptPrelude::Text()
{
    return kPreludeText;
}

} // namespace os::browser
