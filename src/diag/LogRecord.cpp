/*
 * Collects one log record's text as UTF-16 and hands it to TraceKit when the record is destroyed.
 * The default handle is taken once at construction; without one nothing is written. Enabled lets a
 * caller skip building a record: page events pass whenever a handle exists, other levels only when
 * the module's threshold lies between 1 and the level.
 */
#include "diag/LogRecord.h"

#include "diag/TraceKit.h"
#include "os/kernel/Text.h"

#include <cstdio>

namespace diag {

namespace {

std::u16string Tag(const wchar_t* module)
{
    return os::kernel::WideToUtf16(module ? module : L"");
}

// The name of the source file without its folders.
std::u16string FileName(const char* path)
{
    std::string_view p = path ? path : "";
    // Both separators are searched, so "src\config\a.cpp" and "src/config/a.cpp" both give
    // "a.cpp".
    size_t slash = p.find_last_of("/\\");
    if (slash != std::string_view::npos)
        p = p.substr(slash + 1);
    return os::kernel::WideToUtf16(os::kernel::Utf8ToWide(p));
}

} // namespace

bool LogRecord::Enabled(const wchar_t* module, std::uint32_t level)
{
    TraceKit& kit = TraceKit::Instance();
    ORSA_LOG_HANDLE handle = kit.DefaultHandle();
    if (!handle)
        return false;
    if (level == kPageEvent)
        return true;
    std::uint32_t threshold = kit.LogLevel(handle, Tag(module));
    // A threshold of 0 switches the module off; threshold 2 passes levels 2 and above but not
    // level 1.
    return threshold >= 1 && threshold <= level;
}

LogRecord::LogRecord(const wchar_t* module, std::uint32_t level, const char* sourceFile, std::uint32_t line)
    : m_handle(TraceKit::Instance().DefaultHandle()), m_module(module), m_level(level), m_sourceFile(sourceFile),
      m_line(line)
{
}

LogRecord::~LogRecord()
{
    if (!m_handle)
        return;
    TraceKit::Instance().Flush(m_handle, Tag(m_module), m_level, FileName(m_sourceFile), m_line, m_text);
}

LogRecord& LogRecord::operator<<(const wchar_t* text)
{
    // A null pointer is logged as (NULL) rather than read.
    return Append(text ? std::wstring_view(text) : std::wstring_view(L"(NULL)"));
}

LogRecord& LogRecord::operator<<(const char* text)
{
    if (!text)
        return Append(L"(NULL)");
    return AppendNarrow(text);
}

LogRecord& LogRecord::operator<<(double value)
{
    char buffer[512];
    // %lf prints six decimals: 2.5 gives 2.500000.
    std::snprintf(buffer, sizeof buffer, "%lf", value);
    return AppendNarrow(buffer);
}

LogRecord& LogRecord::Append(std::wstring_view text)
{
    m_text += os::kernel::WideToUtf16(text);
    return *this;
}

LogRecord& LogRecord::AppendNarrow(std::string_view text)
{
    bool ok = false;
    std::wstring wide = os::kernel::Utf8ToWide(text, &ok);
    if (ok)
        return Append(wide);
    // Text that is not valid in the code page is copied byte by byte.
    for (char c : text)
        m_text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return *this;
}

LogRecord& LogRecord::AppendHex(std::uint64_t value)
{
    // Zero is written as "0" without the prefix; 255 gives 0xff.
    if (value == 0)
        return Append(L"0");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return AppendNarrow(buffer);
}

} // namespace diag
