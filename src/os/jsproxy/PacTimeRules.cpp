/*
 * Evaluates the PAC time rules weekdayRange, dateRange and timeRange over arguments already split
 * into numbers and text. Each rule takes its arguments by value so SelectClock can drop a trailing
 * "GMT" and choose UTC or local fields from one PacNow reading; names map to the same zero-based
 * indices as std::tm, and a date range is tested by folding fields into one comparable number. A
 * malformed argument list gives false rather than an error.
 */
#include "os/jsproxy/PacTimeRules.h"

#include <array>
#include <cmath>
#include <optional>
#include <strings.h>

namespace os::jsproxy {
namespace {

// Indices match tm_wday (SUN is 0) and tm_mon (JAN is 0).
constexpr std::array<const char*, 7> kDays = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Drops a trailing "GMT" and tells which reading of the clock applies.
const std::tm& SelectClock(std::vector<PacArgument>& args, const PacNow& now)
{
    // Only a trailing text "GMT", in any case, selects UTC; it is removed so the rule sees only
    // its range arguments.
    if (!args.empty() && !args.back().isNumber && strcasecmp(args.back().text.c_str(), "GMT") == 0) {
        args.pop_back();
        return now.utc;
    }
    return now.local;
}

template <std::size_t N>
std::optional<int> NameIndex(const PacArgument& arg, const std::array<const char*, N>& names)
{
    // A number never matches a name, even 1 for MON.
    if (arg.isNumber)
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        if (strcasecmp(arg.text.c_str(), names[i]) == 0)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<long> WholeNumber(const PacArgument& arg)
{
    // NaN, infinities and fractions are rejected; 3.0 is accepted as 3.
    if (!arg.isNumber || !std::isfinite(arg.number) || arg.number != std::floor(arg.number))
        return std::nullopt;
    return static_cast<long>(arg.number);
}

// start <= value <= end, wrapping when start > end.
bool InClosedRange(long value, long start, long end, bool mayWrap)
{
    // With wrapping, FRI (5) to MON (1) holds for SAT (6) and SUN (0) but not WED (3).
    if (start <= end || !mayWrap)
        return start <= value && value <= end;
    return value >= start || value <= end;
}

enum class DateField { Day, Month, Year };

std::optional<std::pair<DateField, long>> ClassifyDate(const PacArgument& arg)
{
    if (auto month = NameIndex(arg, kMonths))
        return std::make_pair(DateField::Month, static_cast<long>(*month));
    auto number = WholeNumber(arg);
    if (!number)
        return std::nullopt;
    // 1 to 31 is a day and 1000 to 9999 a year; 0 and 32 to 999 match neither and make the rule
    // false.
    if (*number >= 1 && *number <= 31)
        return std::make_pair(DateField::Day, *number);
    if (*number >= 1000 && *number <= 9999)
        return std::make_pair(DateField::Year, *number);
    return std::nullopt;
}

long FieldOf(const std::tm& clock, DateField field)
{
    switch (field) {
    case DateField::Day:
        return clock.tm_mday;
    case DateField::Month:
        return clock.tm_mon;
    case DateField::Year:
        return clock.tm_year + 1900L;
    }
    return 0;
}

// Folds fields into one number that orders dates: year before month before day.
long DateKey(const std::vector<std::pair<DateField, long>>& fields)
{
    // Months stay below 12 and days below 32, so each multiplier keeps the earlier field dominant:
    // 15 JUN 2024 gives (2024*12+5)*32+15 = 777391. Fields are folded in year, month, day order
    // whatever order the arguments came in.
    long key = 0;
    for (DateField order : {DateField::Year, DateField::Month, DateField::Day}) {
        for (const auto& [field, value] : fields) {
            if (field == order)
                key = key * (order == DateField::Year ? 1 : (order == DateField::Month ? 12 : 32)) + value;
        }
    }
    return key;
}

} // namespace

PacNow PacNow::Current()
{
    PacNow now;
    std::time_t t = std::time(nullptr);
    // One time() reading feeds both breakdowns, so local and UTC describe the same instant.
    localtime_r(&t, &now.local);
    gmtime_r(&t, &now.utc);
    return now;
}

bool WeekdayRange(std::vector<PacArgument> args, const PacNow& now)
{
    const std::tm& clock = SelectClock(args, now);
    if (args.empty() || args.size() > 2)
        return false;
    auto first = NameIndex(args[0], kDays);
    // A single day tests equality, since first and last are then the same.
    auto last = args.size() == 2 ? NameIndex(args[1], kDays) : first;
    if (!first || !last)
        return false;
    return InClosedRange(clock.tm_wday, *first, *last, true);
}

bool DateRange(std::vector<PacArgument> args, const PacNow& now)
{
    const std::tm& clock = SelectClock(args, now);
    std::vector<std::pair<DateField, long>> fields;
    for (const PacArgument& arg : args) {
        auto field = ClassifyDate(arg);
        if (!field)
            return false;
        fields.push_back(*field);
    }
    // A single argument compares that field alone: dateRange(15) holds on the fifteenth of any
    // month.
    if (fields.size() == 1)
        return FieldOf(clock, fields[0].first) == fields[0].second;
    if (fields.size() != 2 && fields.size() != 4 && fields.size() != 6)
        return false;

    std::size_t half = fields.size() / 2;
    std::vector<std::pair<DateField, long>> start(fields.begin(), fields.begin() + half);
    std::vector<std::pair<DateField, long>> end(fields.begin() + half, fields.end());
    std::vector<std::pair<DateField, long>> current;
    bool hasYear = false;
    for (std::size_t i = 0; i < half; ++i) {
        // Start and end must name the same fields in the same positions, and no field may appear
        // twice within a half.
        if (start[i].first != end[i].first)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (start[j].first == start[i].first)
                return false;
        }
        hasYear = hasYear || start[i].first == DateField::Year;
        current.emplace_back(start[i].first, FieldOf(clock, start[i].first));
    }
    // Day-and-year without a month says nothing sensible.
    if (half == 2 && !(start[0].first == DateField::Day && start[1].first == DateField::Month) &&
        !(start[0].first == DateField::Month && start[1].first == DateField::Year))
        return false;
    // Wrapping is allowed only without a year: dateRange("DEC","FEB") gives start 11 and end 1,
    // and holds in January (0). Both ends are inclusive.
    return InClosedRange(DateKey(current), DateKey(start), DateKey(end), !hasYear);
}

bool TimeRange(std::vector<PacArgument> args, const PacNow& now)
{
    const std::tm& clock = SelectClock(args, now);
    std::vector<long> numbers;
    for (const PacArgument& arg : args) {
        auto number = WholeNumber(arg);
        if (!number || *number < 0)
            return false;
        numbers.push_back(*number);
    }
    long hour = clock.tm_hour;
    long minute = clock.tm_min;
    long second = clock.tm_sec;
    long current = 0;
    long start = 0;
    long end = 0;
    switch (numbers.size()) {
    case 1:
        // One number compares the hour alone.
        return numbers[0] == hour;
    case 2:
        current = hour;
        start = numbers[0];
        end = numbers[1];
        break;
    case 4:
        current = hour * 60 + minute;
        start = numbers[0] * 60 + numbers[1];
        end = numbers[2] * 60 + numbers[3];
        break;
    case 6:
        current = (hour * 60 + minute) * 60 + second;
        start = (numbers[0] * 60 + numbers[1]) * 60 + numbers[2];
        end = (numbers[3] * 60 + numbers[4]) * 60 + numbers[5];
        break;
    default:
        return false;
    }
    // Unlike dateRange the end is exclusive: timeRange(9,17) holds from 9:00 through 16:59:59, and
    // timeRange(22,6) from 22:00 until 6:00.
    if (start == end)
        return current == start;
    if (start < end)
        return start <= current && current < end;
    return current >= start || current < end;
}

} // namespace os::jsproxy
