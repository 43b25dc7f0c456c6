/*
 * Produces the dates used in response headers and log lines, and reads client dates back into
 * time_t. Format builds the header date in UTC with fixed English names, so the process locale
 * does not affect it. Parse tries four layouts in turn and checks the ranges of the fields it
 * reads. The two log stamps use local time through strftime.
 */
#include "server/HttpTime.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace server {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int MonthIndex(const char* name)
{
    for (int i = 0; i < 12; ++i) {
        if (strcasecmp(name, kMonths[i]) == 0)
            return i;
    }
    return -1;
}

std::string Strftime(const char* format, const std::tm& tm)
{
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

} // namespace

std::string HttpTime::Format(std::time_t time)
{
    std::tm tm{};
    // gmtime_r fills the caller's tm rather than a shared buffer.
    gmtime_r(&time, &tm);
    // Day and month names are always English, whatever the process locale says.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char text[64];
    // The modulo operations keep both table indexes in range whatever tm holds.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7], tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<std::time_t> HttpTime::Parse(std::string_view input)
{
    // Long input is refused before copying. The copy gives sscanf the terminating NUL it needs.
    if (input.size() > 100)
        return std::nullopt;
    std::string text(input);
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The forms are tried in order and the first that fills all six fields wins. "%3s" reads at
    // most three characters, which fit the four-byte month buffer, and "%*3s," skips a weekday
    // name.
    bool matched = std::sscanf(text.c_str(), "%d/%3s/%d %d:%d:%d", &day, month, &year, &hour, &minute, &second) == 6 ||
                   std::sscanf(text.c_str(), "%d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) == 6 ||
                   std::sscanf(text.c_str(), "%*3s, %d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute,
                               &second) == 6 ||
                   std::sscanf(text.c_str(), "%d-%3s-%d %d:%d:%d", &day, month, &year, &hour, &minute, &second) == 6;
    if (!matched)
        return std::nullopt;
    int monthIndex = MonthIndex(month);
    // A second of 60 is allowed for a leap second. Day 31 passes for every month, and timegm then
    // rolls an overflowing day into the next month.
    if (monthIndex < 0 || year < 1970 || year > 9999 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = monthIndex;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

std::string HttpTime::ErrorLogStamp(std::time_t time)
{
    std::tm tm{};
    localtime_r(&time, &tm);
    return Strftime("%a %b %d %H:%M:%S %Y", tm);
}

std::string HttpTime::AccessLogStamp(std::time_t time, int& zoneOffset)
{
    std::tm tm{};
    localtime_r(&time, &tm);
    long offsetSeconds = tm.tm_gmtoff;
    // tm_gmtoff is in seconds. 19800 gives 5*100+30 = 530, and -16200 gives -400 + -30 = -430,
    // which prints as "-0430".
    zoneOffset = static_cast<int>(offsetSeconds / 3600 * 100 + (offsetSeconds % 3600) / 60);
    return Strftime("%d/%b/%Y:%H:%M:%S", tm);
}

} // namespace server
