// LogRecord: one debug log record, built piece by piece and handed to the log library in a single flush.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "orsa/tracekit.h"

namespace diag {

// Levels of records.
enum Level : std::uint32_t {
    kTrace = 2,     // entry, exit, values
    kWarning = 3,
    kPageEvent = 4, // written whenever a log handle exists, without a threshold test
    kError = 5,     // a failed call with "GetLastError=" or "ORSA_STATUS=" and the value
    kSevere = 6,
};

// Module tags.
namespace module {
inline constexpr const wchar_t* PaneHost = L"paneHost";
inline constexpr const wchar_t* CoreProductAdaptor = L"paCoreProductAdaptor";
inline constexpr const wchar_t* OuterClientLibrary = L"CVOuterClientLibrary";
inline constexpr const wchar_t* ClientHelper = L"Client Helper ClientLib";
inline constexpr const wchar_t* Configuration = L"utilConfiguration";
inline constexpr const wchar_t* FastCallManager = L"Fast Call Manager";
inline constexpr const wchar_t* Http = L"panehttp";
inline constexpr const wchar_t* ConfigRepository = L"Core Config Repository";
inline constexpr const wchar_t* Common = L"Util COMMON";
} // namespace module

template <typename T>
struct NamedValue {
    const wchar_t* name;
    const T& value;
};

// A bracketed name=value pair: "[name=value]".
template <typename T>
NamedValue<T> Pair(const wchar_t* name, const T& value)
{
    return NamedValue<T>{name, value};
}

// Formatting: every integer as lower-case hexadecimal prefixed "0x" (zero as "0"), booleans "1"/"0", floating
// point as "%lf", a null string as "(NULL)", narrow text converted from UTF-8 (copied byte by byte when it is
// not valid UTF-8).
class LogRecord {
public:
    // Whether a record of this level would be written: a log handle exists and the module's threshold t
    // satisfies 1 <= t <= level; page-script events only need the handle.
    static bool Enabled(const wchar_t* module, std::uint32_t level);

    LogRecord(const wchar_t* module, std::uint32_t level, const char* sourceFile, std::uint32_t line);
    ~LogRecord();
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    LogRecord& operator<<(const wchar_t* text);
    LogRecord& operator<<(const std::wstring& text) { return Append(text); }
    LogRecord& operator<<(std::wstring_view text) { return Append(text); }
    LogRecord& operator<<(const char* text);
    LogRecord& operator<<(const std::string& text) { return AppendNarrow(text); }
    LogRecord& operator<<(std::string_view text) { return AppendNarrow(text); }
    LogRecord& operator<<(bool value) { return Append(value ? L"1" : L"0"); }
    LogRecord& operator<<(double value);
    LogRecord& operator<<(const void* pointer) { return AppendHex(reinterpret_cast<std::uintptr_t>(pointer)); }
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t>)
    LogRecord& operator<<(T value)
    {
        return AppendHex(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value)));
    }
    template <typename T>
    LogRecord& operator<<(const NamedValue<T>& pair)
    {
        Append(L"[");
        Append(pair.name);
        Append(L"=");
        *this << pair.value;
        return Append(L"]");
    }

    // The text built so far (for tests of the formatting).
    const std::u16string& Text() const { return m_text; }

    // Formats one value as a record would, without writing anything.
    template <typename T>
    static std::u16string Format(const T& value)
    {
        LogRecord record;
        record << value;
        return record.m_text;
    }

private:
    LogRecord() = default; // a detached record that is never flushed
    LogRecord& Append(std::wstring_view text);
    LogRecord& AppendNarrow(std::string_view text);
    LogRecord& AppendHex(std::uint64_t value);

    ORSA_LOG_HANDLE m_handle = nullptr;
    const wchar_t* m_module = nullptr;
    std::uint32_t m_level = 0;
    const char* m_sourceFile = nullptr;
    std::uint32_t m_line = 0;
    std::u16string m_text;
};

// Ends a PH_LOG expression: the record's pieces bind tighter than `&`, so the whole chain is built first, and
// the conditional gives the statement no `else` of its own for a surrounding `if` to be confused by.
struct LogStatementEnd {
    void operator&(LogRecord&) const {}
    void operator&(LogRecord&&) const {}
};

} // namespace diag

// Writes one record when the module's threshold lets the level through:
//   PH_LOG(diag::module::PaneHost, diag::kError) << "OpenEvent() failed. nRet=" << error;
// Nothing after PH_LOG(...) is evaluated when the record is not written.
#define PH_LOG(moduleTag, level)                                                                                     \
    !::diag::LogRecord::Enabled((moduleTag), (level))                                                                \
        ? (void)0                                                                                                    \
        : ::diag::LogStatementEnd() & ::diag::LogRecord((moduleTag), (level), __FILE__, __LINE__)
