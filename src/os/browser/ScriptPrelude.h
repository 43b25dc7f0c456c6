// ScriptPrelude: the script run in every page's heap before the page's own: the language pieces the engine
// lacks (promises, maps and sets ...), then what builds the page's document, element, event, timer, location,
// console, storage, XMLHttpRequest, fetch and `window.external` objects over the engine's native calls.
#pragma once

namespace os::browser {

class ScriptPrelude {
public:
    // Run once per heap, before any page script. Its value is the runtime's function, which is called with
    // the native-call object and the global object.
    static const char* Text();
};

} // namespace os::browser
