/*
 * Evaluates CSS math functions and rewrites lengths into px. EvaluateCalc runs an Evaluator, which
 * scans the text once with two stacks, m_values for operands and m_frames for pending operators
 * and open groups, so precedence and nesting need no recursion. Units become px through UnitPixels
 * as each number is read. A percentage becomes px at once when the context has a percent base;
 * otherwise it is carried as a separate part of the value and yields NeedsPercentBase.
 * CalcInPixels uses the same unit table to rewrite lengths in any text, leaving percentages and
 * unknown units as written.
 */
#include "os/browser/CssCalc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "os/browser/CssSyntax.h"

namespace os::browser {

namespace {

// More tokens than any hand-written expression has; bounds the work on a long one.
constexpr std::size_t kMaxTokens = 512;

// An operand; a plain number has isLength false and only px set, while a length keeps fixed px and
// percentage apart, so 100% - 32px with no base is px -32, percent 100.
struct Value {
    bool isLength = false;
    double px = 0; // the number, or the length's fixed part
    double percent = 0; // the length's percentage part, while 100% is not known
};

enum class Group { Paren, Calc, Min, Max, Clamp };

// Either an open group (isGroup, group, firstValue) or a pending binary operator (op); firstValue
// is where the group's arguments begin in m_values, so Close knows which values are its own.
struct Frame {
    bool isGroup = false;
    char op = 0;
    Group group = Group::Paren;
    std::size_t firstValue = 0;
};

// Operator applies stacked operators of equal or higher precedence first, so same-precedence
// chains run left to right.
int Precedence(char op)
{
    return op == '*' || op == '/' ? 2 : 1;
}

std::optional<Group> GroupOf(std::string_view name)
{
    if (EqualsIgnoringCase(name, "calc") || EqualsIgnoringCase(name, "-webkit-calc"))
        return Group::Calc;
    if (EqualsIgnoringCase(name, "min"))
        return Group::Min;
    if (EqualsIgnoringCase(name, "max"))
        return Group::Max;
    if (EqualsIgnoringCase(name, "clamp"))
        return Group::Clamp;
    return std::nullopt;
}

// The px one unit of a length stands for, or nothing for a unit that is not a length.
std::optional<double> UnitPixels(std::string_view unit, const CalcContext& context, bool& viewport)
{
    struct Fixed {
        const char* unit;
        double px;
    };
    // Absolute units at 96px per inch: 12pt is 12 × 96/72 = 16px, and 1in is 96px.
    static constexpr Fixed kFixed[] = {{"px", 1},         {"pt", 96.0 / 72},   {"pc", 16},
                                       {"in", 96},        {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4},
                                       {"q", 96.0 / 101.6}};
    for (const Fixed& fixed : kFixed) {
        if (EqualsIgnoringCase(unit, fixed.unit))
            return fixed.px;
    }
    if (EqualsIgnoringCase(unit, "em"))
        return context.em;
    if (EqualsIgnoringCase(unit, "rem"))
        return context.rem;
    if (EqualsIgnoringCase(unit, "ex"))
        return context.ex;
    if (EqualsIgnoringCase(unit, "ch"))
        return context.ch;
    // Set before the viewport units are tried and cleared if none matched, so it ends true only
    // for vw, vh, vmin or vmax; at a 1000px wide viewport 5vw is 50px.
    viewport = true;
    if (EqualsIgnoringCase(unit, "vw"))
        return context.viewportWidth / 100;
    if (EqualsIgnoringCase(unit, "vh"))
        return context.viewportHeight / 100;
    if (EqualsIgnoringCase(unit, "vmin"))
        return std::min(context.viewportWidth, context.viewportHeight) / 100;
    if (EqualsIgnoringCase(unit, "vmax"))
        return std::max(context.viewportWidth, context.viewportHeight) / 100;
    viewport = false;
    return std::nullopt;
}

class Evaluator {
public:
    explicit Evaluator(const CalcContext& context) : m_context(context) {}

    CalcResult Run(std::string_view text)
    {
        // Stays Invalid unless a later step sets it, so each early return reports a refusal.
        m_result.outcome = CalcResult::Outcome::Invalid;
        if (text.size() > kMaxCalcText)
            return m_result;
        std::size_t i = 0;
        std::size_t tokens = 0;
        bool started = false;
        while (i < text.size()) {
            char c = text[i];
            if (IsCssSpace(c)) {
                ++i;
                continue;
            }
            if (++tokens > kMaxTokens || (started && m_frames.empty()))
                return m_result; // too long, or something after the outermost function closed
            if (StartsCssNumber(text, i)) {
                double number = 0;
                i = ReadCssNumber(text, i, number);
                Value value;
                value.px = number;
                // With a known base the percentage becomes px at once (50% of 400 is 200px);
                // otherwise it is kept only as the percent part.
                if (i < text.size() && text[i] == '%') {
                    ++i;
                    value.isLength = true;
                    m_result.usedPercent = true;
                    if (m_context.percentBase)
                        value.px = number * *m_context.percentBase / 100;
                    else
                        value = Value{true, 0, number};
                } else if (StartsCssIdent(text, i)) {
                    // A unit makes a length in px and an unknown unit refuses the whole
                    // expression; with no unit the number stays unitless.
                    std::size_t end = CssIdentEnd(text, i);
                    auto unit = UnitPixels(text.substr(i, end - i), m_context, m_result.usedViewport);
                    if (!unit)
                        return m_result;
                    value = Value{true, number * *unit, 0};
                    i = end;
                }
                if (!Operand(value))
                    return m_result;
            } else if (StartsCssIdent(text, i)) {
                std::size_t end = CssIdentEnd(text, i);
                auto group = GroupOf(text.substr(i, end - i));
                // Only a known function name directly followed by '(' opens a group, so "calc ("
                // or "foo(" is refused.
                if (!group || end >= text.size() || text[end] != '(' || !Open(*group))
                    return m_result;
                started = true;
                i = end + 1;
            } else if (c == '(') {
                // A bare bracket is accepted only inside a function, so the text must begin with
                // one.
                if (!started || !Open(Group::Paren))
                    return m_result;
                ++i;
            } else if (c == ')') {
                if (!Close())
                    return m_result;
                // A min(), max() or clamp() met an unresolved percentage and already set
                // NeedsPercentBase; the rest is not read.
                if (m_halted)
                    return m_result;
                ++i;
            } else if (c == ',') {
                if (!Comma())
                    return m_result;
                ++i;
            } else if (c == '+' || c == '-' || c == '*' || c == '/') {
                if (!Operator(c))
                    return m_result;
                ++i;
            } else {
                return m_result;
            }
        }
        // Exactly one value must remain with every group closed; a missing ')' leaves a frame open
        // and is refused.
        if (!started || !m_frames.empty() || m_values.size() != 1)
            return m_result;
        const Value& value = m_values.back();
        if (value.isLength && value.percent != 0) {
            m_result.outcome = CalcResult::Outcome::NeedsPercentBase;
            return m_result;
        }
        if (!std::isfinite(value.px))
            return m_result;
        m_result.outcome = CalcResult::Outcome::Done;
        m_result.isLength = value.isLength;
        m_result.value = value.px;
        return m_result;
    }

private:
    bool Operand(const Value& value)
    {
        if (!m_expectOperand)
            return false;
        m_values.push_back(value);
        m_expectOperand = false;
        return true;
    }

    // Nesting is capped at kMaxCssNesting, so a deeply bracketed text is refused early.
    bool Open(Group group)
    {
        if (!m_expectOperand || m_depth >= kMaxCssNesting)
            return false;
        ++m_depth;
        Frame frame;
        frame.isGroup = true;
        frame.group = group;
        frame.firstValue = m_values.size();
        m_frames.push_back(frame);
        return true;
    }

    // For 1 + 2 * 3, '*' finds '+' of lower precedence and waits; the closing ')' later applies 2
    // * 3 = 6, then 1 + 6 = 7.
    bool Operator(char op)
    {
        if (m_expectOperand)
            return false;
        while (!m_frames.empty() && !m_frames.back().isGroup && Precedence(m_frames.back().op) >= Precedence(op)) {
            if (!Apply())
                return false;
        }
        Frame frame;
        frame.op = op;
        m_frames.push_back(frame);
        m_expectOperand = true;
        return true;
    }

    // Applies the operators of the innermost group; false when something in it is wrong.
    bool Reduce()
    {
        // An argument ending in an operator, like "calc(1 +)", is refused here; a stray ')' or ','
        // with no group open fails below.
        if (m_expectOperand)
            return false;
        while (!m_frames.empty() && !m_frames.back().isGroup) {
            if (!Apply())
                return false;
        }
        return !m_frames.empty();
    }

    // Only min(), max() and clamp() take several arguments, so a comma in calc() or a bare bracket
    // is refused.
    bool Comma()
    {
        if (!Reduce())
            return false;
        Group group = m_frames.back().group;
        if (group != Group::Min && group != Group::Max && group != Group::Clamp)
            return false;
        m_expectOperand = true;
        return true;
    }

    bool Close()
    {
        if (!Reduce())
            return false;
        Frame frame = m_frames.back();
        m_frames.pop_back();
        --m_depth;
        std::size_t count = m_values.size() - frame.firstValue;
        // Empty brackets such as "min()" are refused.
        if (count == 0)
            return false;
        if (frame.group == Group::Paren || frame.group == Group::Calc)
            return count == 1;
        if (frame.group == Group::Clamp && count != 3)
            return false;
        auto first = m_values.begin() + static_cast<std::ptrdiff_t>(frame.firstValue);
        // Arguments must be all numbers or all lengths, so min(1px, 2) is refused.
        for (auto it = first; it != m_values.end(); ++it) {
            if (it->isLength != first->isLength)
                return false;
            if (it->percent != 0) {
                // Comparing needs the percentages in px.
                m_result.outcome = CalcResult::Outcome::NeedsPercentBase;
                m_halted = true;
                return true;
            }
        }
        Value result = *first;
        if (frame.group == Group::Clamp) {
            // With 16, 25 and 32 px the result is 25; with a middle value of 40 it is 32.
            result.px = std::max(first[0].px, std::min(first[1].px, first[2].px));
        } else {
            for (auto it = first; it != m_values.end(); ++it)
                result.px = frame.group == Group::Min ? std::min(result.px, it->px) : std::max(result.px, it->px);
        }
        m_values.erase(first, m_values.end());
        m_values.push_back(result);
        return true;
    }

    // + and - need matching types, * allows at most one length, / needs a non-zero unitless
    // divisor; the percent part scales with px, so 2 * (50% + 4px) is 100% + 8px.
    bool Apply()
    {
        char op = m_frames.back().op;
        m_frames.pop_back();
        if (m_values.size() < 2)
            return false;
        Value b = m_values.back();
        m_values.pop_back();
        Value& a = m_values.back();
        switch (op) {
        case '+':
        case '-': {
            if (a.isLength != b.isLength)
                return false;
            double sign = op == '+' ? 1 : -1;
            a.px += sign * b.px;
            a.percent += sign * b.percent;
            break;
        }
        case '*':
            if (a.isLength && b.isLength)
                return false;
            if (a.isLength) {
                a.px *= b.px;
                a.percent *= b.px;
            } else {
                double factor = a.px;
                a = b;
                a.px *= factor;
                a.percent *= factor;
            }
            break;
        default:
            if (b.isLength || b.px == 0)
                return false;
            a.px /= b.px;
            a.percent /= b.px;
            break;
        }
        // An overflowing result, such as 1e308 * 10, is refused.
        return std::isfinite(a.px) && std::isfinite(a.percent);
    }

    const CalcContext& m_context;
    CalcResult m_result;
    std::vector<Value> m_values;
    std::vector<Frame> m_frames;
    int m_depth = 0;
    bool m_expectOperand = true;
    bool m_halted = false; // a result was found before the end (a percentage that needs its base)
};

} // namespace

CalcResult EvaluateCalc(std::string_view text, const CalcContext& context)
{
    return Evaluator(context).Run(text);
}

// A number followed by a length unit becomes its px value, so 1.5rem at 16px is
// FormatCssNumber(24) then "px".
std::string CalcInPixels(std::string_view text, const CalcContext& context)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Addresses and strings are copied as they are.
        bool url = i + 4 <= text.size() && EqualsIgnoringCase(text.substr(i, 4), "url(");
        if (url || text[i] == '"' || text[i] == '\'') {
            // A url( runs to its first ')', a quoted string to where CssBlockEnd ends it; an
            // unterminated one takes the rest of the text.
            std::size_t end = url ? text.find(')', i) : CssBlockEnd(text, i);
            end = end == std::string_view::npos ? text.size() : end + 1;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // A number is read only where the character before it does not start an identifier, so
        // digits inside a name are left alone.
        if (StartsCssNumber(text, i) && (i == 0 || !StartsCssIdent(text, i - 1))) {
            double number = 0;
            std::size_t end = ReadCssNumber(text, i, number);
            // Percentages and units UnitPixels does not know, such as deg, are copied with their
            // number as written.
            if (end < text.size() && StartsCssIdent(text, end) && text[end] != '%') {
                std::size_t unitEnd = CssIdentEnd(text, end);
                bool viewport = false;
                if (auto unit = UnitPixels(text.substr(end, unitEnd - end), context, viewport)) {
                    out += FormatCssNumber(number * *unit);
                    out += "px";
                    i = unitEnd;
                    continue;
                }
            }
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

} // namespace os::browser
