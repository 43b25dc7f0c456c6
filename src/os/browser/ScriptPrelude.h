// ScriptPrelude: the script that builds a page's document, element, event, timer, location, console,
// XMLHttpRequest and `window.external` objects over the engine's native calls.
#pragma once

namespace os::browser {

class ScriptPrelude {
public:
    // Run once per heap, before any page script; it receives the native-call object as its argument.
    static const char* Text();
};

} // namespace os::browser
