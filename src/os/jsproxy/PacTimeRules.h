// PacTimeRules: the calendar tests of PAC scripts (weekdayRange, dateRange, timeRange) over a given time.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace os::jsproxy {

// One argument as the script passed it: a number or a string.
struct PacArgument {
    bool isNumber = false;
    double number = 0;
    std::string text;
};

// The time the tests look at: the local and the UTC reading of one instant. A trailing "GMT" argument
// selects the UTC reading.
struct PacNow {
    std::tm local{};
    std::tm utc{};
    static PacNow Current();
};

// Each answers false for arguments of a form the rule does not know.
// weekdayRange(wd1 [, wd2] [, "GMT"]): days "SUN".."SAT"; a range includes both ends and may wrap (FRI, MON).
bool WeekdayRange(std::vector<PacArgument> args, const PacNow& now);
// dateRange: one day, month or year; or a range of days, months, years, day-month, month-year or
// day-month-year pairs. Both ends are included; ranges without a year may wrap past the year's end.
bool DateRange(std::vector<PacArgument> args, const PacNow& now);
// timeRange(h), (h1, h2), (h1, m1, h2, m2), (h1, m1, s1, h2, m2, s2): from the start up to, not including,
// the end at the precision given (timeRange(12, 13) is 12:00:00 to 12:59:59); equal ends select that one
// hour, minute or second; a start after the end wraps past midnight.
bool TimeRange(std::vector<PacArgument> args, const PacNow& now);

} // namespace os::jsproxy
