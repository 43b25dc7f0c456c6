// WindowCommand: the vocabulary of a window command: every group, data key and value text, and the script
// format of page events.
#pragma once

#include <string>
#include <string_view>

// A window command is one JSON object. Keys are case-sensitive; unknown keys are ignored everywhere. A
// command may carry both groups; the global settings are applied first.

// Process-wide settings (object; each member optional).
inline constexpr const wchar_t* ID_GROUP_UIFRMWRK_GLOBAL_SETTING = L"ID_GROUP_UIFRMWRK_GLOBAL_SETTING";
// The window the command is about (object); without it the command changes settings only.
inline constexpr const wchar_t* ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE = L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE";

// Members of the global settings.
// string: the content server's CGI environment becomes "LANG=" and the value.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_LANGUAGE = L"ID_DATA_UIFRMWRK_LANGUAGE";
// unsigned: the locale identifier of date and time formatting asked for by page script (0: the user's).
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_LANGUAGE_ID = L"ID_DATA_UIFRMWRK_LANGUAGE_ID";
// unsigned: the largest number of UI threads; 0 means no limit.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_MAXIMUM_THREADS = L"ID_DATA_UIFRMWRK_MAXIMUM_THREADS";
// string: one thread name exempt from the limit and not counted against it.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_MAXIMUM_THREADS_EXCEPTION =
    L"ID_DATA_UIFRMWRK_MAXIMUM_THREADS_EXCEPTION";

// Members of the window template.
// string: the UI thread (and window) name, the thread map's key; absent means the empty name.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_THREAD_NAME = L"ID_DATA_UIFRMWRK_THREAD_NAME";
// string, required: the page; the thread manager appends "?_=" and the time in seconds on receipt.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_URI = L"ID_DATA_UIFRMWRK_URI";
// any JSON value: data for the page, carried as its compact JSON text (empty text when absent).
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_USERDATA = L"ID_DATA_UIFRMWRK_USERDATA";
// array of strings: delivery modes (values below); order and repetition do not matter.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_MODE = L"ID_DATA_UIFRMWRK_MODE";
// string: initial placement, ID_VALUE_UIFRMWRK_CENTER or ID_VALUE_UIFRMWRK_RIGHT_BOTTOM.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_POSITION = L"ID_DATA_UIFRMWRK_POSITION";
// unsigned: extended style bits to add to, and to remove from, the window's invisible main window.
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_ADD_STYLES = L"ID_DATA_UIFRMWRK_ADD_STYLES";
inline constexpr const wchar_t* ID_DATA_UIFRMWRK_REMOVE_STYLES = L"ID_DATA_UIFRMWRK_REMOVE_STYLES";

// Values of ID_DATA_UIFRMWRK_MODE.
// For an open window: queue the user data for it; it arrives as a CV_NAVIGATE page event.
inline constexpr const wchar_t* ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK = L"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK";
// For an open window (when the callback mode is not set): navigate it to the command's URI.
inline constexpr const wchar_t* ID_VALUE_UIFRMWRK_RENAVIGATE = L"ID_VALUE_UIFRMWRK_RENAVIGATE";
// The queued data may be dropped should the thread end first; for a window that does not exist the command
// is dropped instead of opening one.
inline constexpr const wchar_t* ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST = L"ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST";

// Values of ID_DATA_UIFRMWRK_POSITION.
inline constexpr const wchar_t* ID_VALUE_UIFRMWRK_CENTER = L"ID_VALUE_UIFRMWRK_CENTER";
inline constexpr const wchar_t* ID_VALUE_UIFRMWRK_RIGHT_BOTTOM = L"ID_VALUE_UIFRMWRK_RIGHT_BOTTOM";

// Page events: the script that raises an event in a page, from the event name and a JSON text inserted
// verbatim.
inline constexpr const wchar_t* CORVANE_EVENT_SCRIPT_FORMAT = L"OnCorvaneEvent(\"%s\",%s);";
inline constexpr const wchar_t* CV_NAVIGATE = L"CV_NAVIGATE";

// JSON text made fit to stand in a script: the line and paragraph separators, which JSON allows raw in its
// strings and script does not (the string would end there), become the escapes that mean the same. Nothing
// else changes, so any valid JSON text reaches the page as the value it writes.
inline std::wstring JsonForScript(std::wstring_view jsonText)
{
    std::wstring text;
    text.reserve(jsonText.size());
    for (wchar_t c : jsonText) {
        if (c == L'\u2028')
            text += L"\\u2028";
        else if (c == L'\u2029')
            text += L"\\u2029";
        else
            text += c;
    }
    return text;
}

// The script that raises `event` in a page with `jsonText` as its argument, inserted as it is but for the
// escapes of JsonForScript (an empty text gives a script the page's engine rejects, as a command without
// user data does).
inline std::wstring MakePageEventScript(const std::wstring& event, const std::wstring& jsonText)
{
    std::wstring script;
    std::wstring_view format = CORVANE_EVENT_SCRIPT_FORMAT;
    const std::wstring json = JsonForScript(jsonText);
    const std::wstring* arguments[] = {&event, &json};
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's' && next < 2) {
            script += *arguments[next++];
            ++i;
            continue;
        }
        script += format[i];
    }
    return script;
}
