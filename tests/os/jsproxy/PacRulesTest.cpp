// The calendar rules, checked against fixed clock readings, and the shell pattern match, checked against its
// plain definition.
#include "os/jsproxy/PacTimeRules.h"
#include "os/jsproxy/ShellExpression.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string_view>
#include <vector>

using namespace os::jsproxy;

namespace {

// Builds a numeric argument: the first field is true, the number goes in the second, and the text
// is left empty.
PacArgument N(double value)
{
    return PacArgument{true, value, {}};
}

// Builds a text argument: the first field is false, the number is 0, and the text holds the given
// characters.
PacArgument S(const char* text)
{
    return PacArgument{false, 0, text};
}

// Wednesday 2026-03-18 14:30:15 local, 2026-03-18 22:30:15 UTC.
PacNow FixedNow()
{
    PacNow now;
    // struct tm counts years from 1900, so 126 is 2026; months count from 0, so 2 is March;
    // weekday 3 is Wednesday, with Sunday as 0.
    now.local.tm_year = 126;
    now.local.tm_mon = 2;
    now.local.tm_mday = 18;
    now.local.tm_wday = 3;
    now.local.tm_hour = 14;
    now.local.tm_min = 30;
    now.local.tm_sec = 15;
    // The UTC reading copies every local field and changes only the hour, to 22, so rules asked
    // for GMT see 22:30:15 on the same day.
    now.utc = now.local;
    now.utc.tm_hour = 22;
    return now;
}

struct RuleCase {
    const char* name;
    bool (*rule)(std::vector<PacArgument>, const PacNow&);
    std::vector<PacArgument> args;
    bool expected;
};

} // namespace

TEST(PacTimeRules, AnswerEachFormAgainstAFixedClock)
{
    // Ranges may wrap: FRI to TUE crosses the weekend and leaves out Wednesday, while SAT to WED
    // reaches it. The time rows expect the end of a range to be excluded, so 13 to 14 misses 14:30
    // and 14:30:00 to 14:30:15 misses the current second. Argument lists that no form accepts,
    // such as a day then a month, three numbers or five numbers, expect false.
    const RuleCase cases[] = {
        {"weekday single", WeekdayRange, {S("WED")}, true},
        {"weekday other", WeekdayRange, {S("THU")}, false},
        {"weekday range", WeekdayRange, {S("MON"), S("FRI")}, true},
        {"weekday wraps", WeekdayRange, {S("FRI"), S("TUE")}, false},
        {"weekday wraps over", WeekdayRange, {S("SAT"), S("WED")}, true},
        {"weekday gmt", WeekdayRange, {S("WED"), S("GMT")}, true},
        {"weekday bad name", WeekdayRange, {S("XYZ")}, false},
        {"weekday no args", WeekdayRange, {}, false},
        {"date day", DateRange, {N(18)}, true},
        {"date month", DateRange, {S("MAR")}, true},
        {"date year", DateRange, {N(2026)}, true},
        {"date other year", DateRange, {N(2025)}, false},
        {"date day range", DateRange, {N(1), N(17)}, false},
        {"date day range in", DateRange, {N(10), N(20)}, true},
        {"date month range wraps", DateRange, {S("NOV"), S("APR")}, true},
        {"date month range out", DateRange, {S("APR"), S("OCT")}, false},
        {"date day-month", DateRange, {N(15), S("MAR"), N(2), S("APR")}, true},
        {"date day-month out", DateRange, {N(19), S("MAR"), N(2), S("APR")}, false},
        {"date month-year", DateRange, {S("DEC"), N(2025), S("MAR"), N(2026)}, true},
        {"date full", DateRange, {N(1), S("JAN"), N(2026), N(18), S("MAR"), N(2026)}, true},
        {"date full out", DateRange, {N(1), S("JAN"), N(2026), N(17), S("MAR"), N(2026)}, false},
        {"date mixed pair", DateRange, {N(18), S("MAR")}, false},
        {"date three args", DateRange, {N(1), N(2), N(3)}, false},
        {"date nonsense", DateRange, {S("?")}, false},
        {"time hour", TimeRange, {N(14)}, true},
        {"time hour gmt", TimeRange, {N(22), S("GMT")}, true},
        {"time hour range", TimeRange, {N(14), N(15)}, true},
        {"time hour range end excluded", TimeRange, {N(13), N(14)}, false},
        {"time wraps midnight", TimeRange, {N(22), N(6)}, false},
        {"time minutes", TimeRange, {N(14), N(30), N(14), N(31)}, true},
        {"time minutes out", TimeRange, {N(14), N(0), N(14), N(30)}, false},
        {"time seconds", TimeRange, {N(14), N(30), N(0), N(14), N(30), N(16)}, true},
        {"time seconds out", TimeRange, {N(14), N(30), N(0), N(14), N(30), N(15)}, false},
        {"time fraction", TimeRange, {N(14.5)}, false},
        {"time text", TimeRange, {S("noon")}, false},
        {"time five args", TimeRange, {N(1), N(2), N(3), N(4), N(5)}, false},
    };
    PacNow now = FixedNow();
    for (const RuleCase& c : cases)
        EXPECT_EQ(c.rule(c.args, now), c.expected) << c.name;
}

TEST(ShellExpression, MatchesWholeTextWithStarsAndQuestionMarks)
{
    // The last row can never match, because the text ends in b and the pattern in c. With its many
    // stars, a matcher that tried every split for every star would make an enormous number of
    // attempts; the row expects a plain false.
    struct Case {
        const char* text;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"www.example.com", "*.example.com", true},
        {"example.com", "*.example.com", false},
        {"http://host/a/b", "http://*/a/*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "abc*", true},
        {"ABC", "abc", false},
        {"a.b.c", "*.*.*", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellExpressionMatch(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

namespace {

// The plain definition: '*' takes any run, '?' any one byte, everything else itself.
bool ReferenceMatch(std::string_view text, std::string_view pattern)
{
    // memo[t][p] records whether the text from t matches the pattern from p: -1 means not yet
    // known, 0 and 1 are the answer, so each pair is worked out once.
    std::vector<std::vector<char>> memo(text.size() + 1, std::vector<char>(pattern.size() + 1, -1));
    // Example, "ab" against "*b": the star first matches nothing and 'a' fails against 'b', so the
    // star takes 'a'; then 'b' matches 'b' and both ends are reached together, giving true.
    std::function<bool(std::size_t, std::size_t)> at = [&](std::size_t t, std::size_t p) -> bool {
        char& known = memo[t][p];
        if (known >= 0)
            return known;
        bool result;
        // At the end of the pattern only the end of the text matches. A star either matches
        // nothing and moves on, or takes one byte and stays in place to take more.
        if (p == pattern.size())
            result = t == text.size();
        else if (pattern[p] == '*')
            result = at(t, p + 1) || (t < text.size() && at(t + 1, p));
        else
            result = t < text.size() && (pattern[p] == '?' || pattern[p] == text[t]) && at(t + 1, p + 1);
        known = result;
        return result;
    };
    return at(0, 0);
}

} // namespace

TEST(ShellExpression, AgreesWithThePlainDefinition)
{
    // Short texts and patterns over a small alphabet reach every path: no star, stars at either end, literal
    // pieces, and pieces with question marks.
    std::mt19937 random(7);
    const char textAlphabet[] = "ab";
    const char patternAlphabet[] = "ab?*";
    for (int round = 0; round < 20000; ++round) {
        // Text lengths run from 0 to 8 and pattern lengths from 0 to 6; the fixed seed draws the
        // same cases on every run.
        std::string text(random() % 9, 'a');
        for (char& c : text)
            c = textAlphabet[random() % 2];
        std::string pattern(random() % 7, 'a');
        for (char& c : pattern)
            c = patternAlphabet[random() % 4];
        ASSERT_EQ(ShellExpressionMatch(text, pattern), ReferenceMatch(text, pattern)) << text << " ~ " << pattern;
    }
    // Pieces with question marks longer than one and than 64 machine words, found and missed.
    for (std::size_t length : {63u, 64u, 65u, 200u, 5000u}) {
        // The piece is 'b', length-2 question marks, then 'c', exactly as long as the b…c block in
        // the text; for 63, that block comes after 189 'a's.
        std::string piece(length, '?');
        piece.front() = 'b';
        piece.back() = 'c';
        std::string text = std::string(3 * length, 'a') + "b" + std::string(length - 2, 'x') + "c" + "tail";
        // The piece lines up with the b…c block and "tail" follows it; in the next check 'd' would
        // have to follow the 'c', but 't' does.
        EXPECT_TRUE(ShellExpressionMatch(text, "*" + piece + "*tail")) << length;
        EXPECT_FALSE(ShellExpressionMatch(text, "*" + piece + "d*")) << length;
        EXPECT_EQ(ShellExpressionMatch(text, "a*" + piece + "*l"), ReferenceMatch(text, "a*" + piece + "*l")) << length;
    }
}

TEST(ShellExpression, ALongMatchGivesUpWhenAskedTo)
{
    // A long piece with question marks is compared position by position; the stop check ends it.
    const std::string text(1 << 20, 'a');
    // The piece is 6000 bytes of "a?" pairs, which fit anywhere among the 1048576 'a's, but the
    // 'b' after them never appears.
    std::string piece;
    for (int i = 0; i < 3000; ++i)
        piece += "a?";
    int asked = 0;
    // The stop check answers yes on its second call. The result then holds no answer, and the
    // count of 2 shows the check was not called again after it said yes.
    auto match = ShellExpressionMatch(text, "*" + piece + "b*", [&] { return ++asked >= 2; });
    EXPECT_FALSE(match.has_value());
    EXPECT_EQ(asked, 2);
    // Without anyone asking it to stop, the answer comes.
    EXPECT_EQ(ShellExpressionMatch(std::string(10000, 'a'), "*" + piece + "b*"), false);
}
