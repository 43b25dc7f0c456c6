// CssCalc: calc(), min(), max() and clamp() as CSS computes them, over numbers, lengths and percentages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os::browser {

// What the units of an expression stand for where it is computed (all in px).
struct CalcContext {
    double em = 16;
    double rem = 16;
    double ex = 8;
    double ch = 8;
    double viewportWidth = 0;
    double viewportHeight = 0;
    // What 100% is; none while it is not known (the containing block before layout).
    std::optional<double> percentBase;
};

struct CalcResult {
    enum class Outcome {
        Done,
        // The expression holds a percentage and 100% is not known yet.
        NeedsPercentBase,
        // Not an expression CSS accepts (syntax, types, division by zero, too long or too deep).
        Invalid,
    };
    Outcome outcome = Outcome::Invalid;
    bool isLength = false; // a length (px) rather than a plain number
    double value = 0;
    bool usedPercent = false;
    bool usedViewport = false;
};

// Math functions longer than this are refused unread, so a hostile expression costs no more than this.
inline constexpr std::size_t kMaxCalcText = 4096;

// Evaluates one math function as written ("calc(100% - 2em)", "min(10px, 5vw)", "clamp(1rem, 2.5vw, 2rem)"),
// nested up to kMaxCssNesting brackets deep. Works without recursion.
CalcResult EvaluateCalc(std::string_view text, const CalcContext& context);

// The expression with every length in px except percentages, so that it can be evaluated later knowing only
// what 100% is ("calc(100% - 2em)" at 16px: "calc(100% - 32px)").
std::string CalcInPixels(std::string_view text, const CalcContext& context);

} // namespace os::browser
