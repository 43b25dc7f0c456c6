#include "os/browser/ScriptPrelude.h"

#include <string>

namespace os::browser {

// The texts of script/language.js and script/prelude.js, embedded by the build.
extern const char kScriptText_language[];
extern const char kScriptText_prelude[];

const char* ScriptPrelude::Text()
{
    // The language pieces run as a statement of their own; the value of the whole text is the prelude's
    // function, which comes last.
    static const std::string text = std::string(kScriptText_language) + "\n" + kScriptText_prelude;
    return text.c_str();
}

} // namespace os::browser
