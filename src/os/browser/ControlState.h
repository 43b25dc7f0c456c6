// ControlState: what a form control holds apart from its attributes once the user or script changed it: the
// live value, checkedness and selectedness with their dirty flags, and where the caret is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os::browser {

// Kept by the control's DomNode from the first change on (a control without one shows what its attributes
// say). Read and written through FormControls, on the page's UI thread.
struct ControlState {
    static constexpr std::size_t kCaretAtEnd = static_cast<std::size_t>(-1);

    // The value once the user typed or script set it; until then the value attribute (or a textarea's text)
    // is the value.
    std::string value;
    bool valueDirty = false;
    // Check boxes and radio buttons: the checkedness once clicked or set by script.
    bool checked = false;
    bool checkedDirty = false;
    bool indeterminate = false;
    // Options: the selectedness once chosen or set by script; of several options of one select chosen
    // this way, the one chosen last (the highest serial) is the selected one.
    bool selected = false;
    bool selectedDirty = false;
    std::uint64_t selectedSerial = 0;
    // Text fields: the caret as a byte offset into the value (kCaretAtEnd: after the last character).
    std::size_t caret = kCaretAtEnd;
    // A select's selected index as last worked out, and the document version it holds for.
    std::uint64_t cachedVersion = 0;
    int cachedIndex = -1;
};

} // namespace os::browser
