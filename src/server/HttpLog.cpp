/*
 * Writes the engine's error and access lines to their optional files and to the debug log, and
 * error lines to standard error as well. Open is the one place a log file is replaced, closed or
 * left alone when opening fails. Error and Access each build the whole line first and then write
 * it to every destination. AccessEnabled lets callers skip building an access line that nothing
 * would record.
 */
#include "server/HttpLog.h"

#include "diag/LogRecord.h"
#include "server/HttpTime.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace server {

namespace {

// The engine's records name the adapter as their source, whichever part of the engine wrote them.
constexpr const char* kSourceFile = "ORSA_CV_DebugLogAdapter";

void DebugLog(std::uint32_t level, std::string_view text)
{
    // Checks the level before building a record, so nothing is formatted when the module's level
    // is off.
    if (!diag::LogRecord::Enabled(diag::module::Http, level))
        return;
    diag::LogRecord record(diag::module::Http, level, kSourceFile, 0);
    record << text;
}

} // namespace

void HttpLog::FileCloser::operator()(std::FILE* file) const
{
    std::fclose(file);
}

HttpLog::HttpLog() = default;
HttpLog::~HttpLog() = default;

bool HttpLog::Open(const std::string& path, File& file, std::string& error)
{
    if (path.empty()) {
        // Empty text closes any file already open and counts as success.
        file.reset();
        return true;
    }
    // The "e" mode flag is the glibc close-on-exec extension, so the log descriptor is not
    // inherited by programs the process executes.
    std::FILE* opened = std::fopen(path.c_str(), "ae");
    if (!opened) {
        // The file held before is kept open when the new one cannot be opened.
        error = std::strerror(errno);
        return false;
    }
    file.reset(opened);
    return true;
}

bool HttpLog::SetErrorFile(const std::string& path, std::string& error)
{
    return Open(path, m_errorFile, error);
}

bool HttpLog::SetAccessFile(const std::string& path, std::string& error)
{
    return Open(path, m_accessFile, error);
}

void HttpLog::Error(const LogClient& client, std::string_view message, Severity severity)
{
    std::string line = "[" + HttpTime::ErrorLogStamp(std::time(nullptr)) + "] [error] [client ";
    line.append(client.address);
    line += "] \"";
    line.append(client.requestLine);
    line += "\" ";
    line.append(message);
    std::fprintf(stderr, "%s\n", line.c_str());
    if (m_errorFile) {
        std::fprintf(m_errorFile.get(), "%s\n", line.c_str());
        // Each line is flushed at once, so the file stays complete even if the process ends
        // without closing it.
        std::fflush(m_errorFile.get());
    }
    DebugLog(severity == Severity::Fatal ? diag::kSevere : diag::kError, line);
}

bool HttpLog::AccessEnabled() const
{
    return m_accessFile || diag::LogRecord::Enabled(diag::module::Http, diag::kTrace);
}

void HttpLog::Access(const LogClient& client, std::string_view user, int status, std::uint64_t bytesSent,
                     const std::string* referer, const std::string* userAgent)
{
    int zone = 0;
    std::string stamp = HttpTime::AccessLogStamp(std::time(nullptr), zone);
    char head[96];
    // "%+05d" gives a sign and four digits: a zone of 530 prints " +0530", and -500 prints "
    // -0500".
    std::snprintf(head, sizeof head, " %+05d] \"", zone);
    char tail[64];
    std::snprintf(tail, sizeof tail, "\" %d %llu ", status, static_cast<unsigned long long>(bytesSent));
    // An absent header is written as a bare "-", and a present one inside double quotes.
    auto quoted = [](const std::string* value) { return value ? "\"" + *value + "\"" : std::string("-"); };

    std::string line(client.address);
    line += " - ";
    // A request with no user name gets "-" in that field.
    line += user.empty() ? std::string_view("-") : user;
    line += " [" + stamp + head;
    line.append(client.requestLine);
    line += tail + quoted(referer) + " " + quoted(userAgent);
    if (m_accessFile) {
        std::fprintf(m_accessFile.get(), "%s\n", line.c_str());
        std::fflush(m_accessFile.get());
    }
    DebugLog(diag::kTrace, line);
}

} // namespace server
