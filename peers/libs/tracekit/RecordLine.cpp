/*
 * Turns one record's UTF-16 fields into a single UTF-8 log line and reports the local day the line
 * belongs to. Format builds the fixed head with snprintf, then appends module, source file and
 * text through AppendEscaped, so no raw control character reaches the line.
 */
#include "RecordLine.h"

#include "UniText.h"

#include <cstdio>

namespace tracekit {

namespace {

void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((u < 0x20 && c != '\t') || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            out.push_back(c);
        }
    }
}

} // namespace

std::string RecordLine::Format(const Fields& fields, const timespec& now, long processId, long threadId,
                               std::string& day)
{
    struct tm local = {};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char head[160];
    std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03ld pid=%ld tid=%ld level=%u [",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(now.tv_nsec / 1000000), processId, threadId, fields.level);
    char dayText[40];
    // The day comes from the same broken-down time as the head, so a record written at midnight
    // names the file of the date it shows.
    std::snprintf(dayText, sizeof dayText, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    day = dayText;

    std::string line = head;
    AppendEscaped(line, peers::unitext::Utf16ToUtf8(fields.module));
    line += "] ";
    AppendEscaped(line, peers::unitext::Utf16ToUtf8(fields.sourceFile));
    line += ':';
    line += std::to_string(fields.line);
    line += ' ';
    AppendEscaped(line, peers::unitext::Utf16ToUtf8(fields.text));
    line += '\n';
    return line;
}

} // namespace tracekit
