// HttpTime: the date texts of HTTP headers and logs, and the reading of If-Modified-Since dates.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class HttpTime {
public:
    // "%a, %d %b %Y %H:%M:%S GMT" of the time in UTC (the zone the text names).
    static std::string Format(std::time_t time);

    // Reads the forms "%d/%3s/%d %d:%d:%d", "%d %3s %d %d:%d:%d", "%*3s, %d %3s %d %d:%d:%d" and
    // "%d-%3s-%d %d:%d:%d" as UTC; nothing for any other text.
    static std::optional<std::time_t> Parse(std::string_view text);

    // Local time "%a %b %d %H:%M:%S %Y" for the error log.
    static std::string ErrorLogStamp(std::time_t time);
    // Local time "%d/%b/%Y:%H:%M:%S" and its offset from UTC as +hhmm, for the access log.
    static std::string AccessLogStamp(std::time_t time, int& zoneOffset);
};

} // namespace server
