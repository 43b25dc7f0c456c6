/*
 * Writes the service's records through the platform's tracekit log, using one file-scope handle
 * that Open creates and Close destroys. Open finds the installation folder, builds a server log
 * there and sends its files to the debug subfolder. Write drops records while the handle is null
 * and filters them by the level set for the tag "orsa".
 */
#include "ServiceLog.h"

#include "UniText.h"
#include "orsa/setupinfo.h"
#include "orsa/tracekit.h"

#include <string>

namespace orsa {

namespace {

ORSA_LOG_HANDLE g_log = nullptr;

std::wstring InstalledFolder()
{
    uint32_t length = 0;
    // The first call passes a null buffer and only asks for the length; the second call fills a
    // buffer one longer, and the resize keeps the length it reports back in capacity.
    GetInstalledFolder(nullptr, &length);
    if (length == 0)
        return {};
    std::wstring folder(length + 1, L'\0');
    uint32_t capacity = length + 1;
    if (!GetInstalledFolder(folder.data(), &capacity))
        return {};
    folder.resize(capacity);
    return folder;
}

} // namespace

void ServiceLog::Open()
{
    std::wstring folder = InstalledFolder();
    if (folder.empty())
        return;
    std::u16string folder16 = peers::unitext::WideToUtf16(folder);
    g_log = Log_ConstructServer(folder16.c_str());
    if (!g_log)
        return;
    std::u16string debug = peers::unitext::WideToUtf16(folder + L"/debug");
    Log_SetLogFilePath(g_log, u"", debug.c_str(), u"OrsaService");
}

void ServiceLog::Close()
{
    if (g_log)
        Log_Destroy(g_log);
    g_log = nullptr;
}

void ServiceLog::Write(std::uint32_t level, const char* sourceFile, std::uint32_t line, const std::wstring& text)
{
    if (!g_log)
        return;
    std::uint32_t threshold = Log_GetLogLevel(g_log, u"orsa");
    // A threshold of 0 turns logging off; otherwise only records at or above it pass, so threshold
    // 3 drops level 2 and keeps level 4.
    if (threshold == 0 || level < threshold)
        return;
    std::string file(sourceFile);
    std::size_t slash = file.find_last_of('/');
    // Only the part after the last '/' is logged, so "a/b/ServiceLog.cpp" is recorded as
    // "ServiceLog.cpp".
    std::u16string file16 = peers::unitext::Utf8ToUtf16(slash == std::string::npos ? file : file.substr(slash + 1));
    std::u16string text16 = peers::unitext::WideToUtf16(text);
    Log_Flush(g_log, u"orsa", level, file16.c_str(), line, text16.empty() ? nullptr : text16.data(),
              static_cast<uint32_t>(text16.size() * sizeof(char16_t)));
}

} // namespace orsa
