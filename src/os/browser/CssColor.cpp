/*
 * Parses CSS colour text into a CssColor and writes one back as text. ParseCssColor trims and
 * lowercases the input, then chooses by form: '#' digits go to ParseHex, transparent and
 * currentcolor are set directly, rgb/rgba/hsl/hsla bodies pass through SplitArguments,
 * ParseArgument and ParseAlpha in ParseFunction, and anything else is looked up in the sorted
 * keyword table. Channel clamps and rounds every component to 0–255. ToLayoutText gives opaque
 * colours as lowercase #rrggbb and others as rgba() with a fractional alpha.
 */
#include "os/browser/CssColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace os::browser {

namespace {

// The colour is packed with red in the high byte, as ParseCssColor unpacks it.
struct NamedColor {
    const char* name;
    std::uint32_t rgb;
};

// The colour keywords of CSS, sorted for binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F},
    {"grey", 0x808080}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6},
    {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F},
    {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
    {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// The cast to unsigned char keeps bytes above 127 valid for std::tolower.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Either case is accepted; -1 makes ParseHex refuse the colour.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Three or four digits repeat each nibble, so 'a' becomes 10 × 17 = 170 (0xaa); six or eight are
// read in pairs. The last digit or pair of the longer forms is alpha, else 255; any other count,
// including none, is refused.
std::optional<CssColor> ParseHex(std::string_view digits)
{
    std::vector<int> values;
    for (char c : digits) {
        int v = HexDigit(c);
        if (v < 0)
            return std::nullopt;
        values.push_back(v);
    }
    CssColor color;
    auto pair = [&](std::size_t i) { return static_cast<std::uint8_t>(values[i] * 16 + values[i + 1]); };
    auto single = [&](std::size_t i) { return static_cast<std::uint8_t>(values[i] * 17); };
    switch (values.size()) {
    case 3:
    case 4:
        color.red = single(0);
        color.green = single(1);
        color.blue = single(2);
        color.alpha = values.size() == 4 ? single(3) : 255;
        return color;
    case 6:
    case 8:
        color.red = pair(0);
        color.green = pair(2);
        color.blue = pair(4);
        color.alpha = values.size() == 8 ? pair(6) : 255;
        return color;
    default:
        return std::nullopt;
    }
}

// One argument of a colour function: a number, optionally a percentage or an angle unit.
struct Argument {
    double value = 0;
    std::string unit; // "", "%", "deg", "rad", "grad", "turn"
};

// strtod reads the number and the rest, lowercased, is the unit: "50%" gives 50 and "%", "1.5TURN"
// gives 1.5 and "turn". No number, an infinite one, over 64 characters or another unit is refused;
// callers check which unit fits where.
std::optional<Argument> ParseArgument(std::string_view text)
{
    std::string s(Trim(text));
    if (s.empty() || s.size() > 64)
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(value))
        return std::nullopt;
    Argument argument{value, Lower(end)};
    if (argument.unit != "" && argument.unit != "%" && argument.unit != "deg" && argument.unit != "rad" &&
        argument.unit != "grad" && argument.unit != "turn")
        return std::nullopt;
    return argument;
}

// Splits "a, b, c" or "a b c / d" into the component arguments and the alpha (if any).
bool SplitArguments(std::string_view body, std::vector<std::string_view>& parts, std::optional<std::string_view>& alpha)
{
    std::string_view main = body;
    if (std::size_t slash = body.find('/'); slash != std::string_view::npos) {
        alpha = Trim(body.substr(slash + 1));
        main = body.substr(0, slash);
    }
    // A comma anywhere selects the comma form; otherwise whitespace separates components and the
    // empty pieces from repeated spaces are skipped.
    bool commas = main.find(',') != std::string_view::npos;
    std::size_t i = 0;
    while (i < main.size()) {
        std::size_t end = commas ? main.find(',', i) : main.find_first_of(" \t\r\n\f", i);
        if (end == std::string_view::npos)
            end = main.size();
        std::string_view part = Trim(main.substr(i, end - i));
        // In the comma form an empty piece, as in "1,,2", refuses the whole list.
        if (!part.empty())
            parts.push_back(part);
        else if (commas)
            return false;
        i = end + 1;
    }
    // A slash cannot be mixed with commas: "1, 2, 3 / 0.5" is refused.
    if (commas && alpha)
        return false;
    // Four components without a slash carry the alpha last, as in rgba(0, 0, 0, 0.5).
    if (parts.size() == 4 && !alpha) {
        alpha = parts.back();
        parts.pop_back();
    }
    return parts.size() == 3;
}

// Rounds half away from zero after clamping: 127.5 becomes 128, -4 becomes 0, 300 becomes 255.
std::uint8_t Channel(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// No alpha means opaque, 255; 0.5 and 50% both give 127.5, stored as 128, and an angle unit is
// refused.
std::optional<std::uint8_t> ParseAlpha(std::optional<std::string_view> text)
{
    if (!text)
        return 255;
    auto argument = ParseArgument(*text);
    if (!argument || (argument->unit != "" && argument->unit != "%"))
        return std::nullopt;
    double fraction = argument->unit == "%" ? argument->value / 100 : argument->value;
    return Channel(std::clamp(fraction, 0.0, 1.0) * 255);
}

// h is in turns and wrapped once into 0–1, enough for the ±1/3 offsets added to a hue already in
// 0–1; the channel ramps from m1 to m2 over the first sixth, holds m2 to one half, ramps back by
// two thirds, then stays m1.
double HueToRgb(double m1, double m2, double h)
{
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    if (h * 6 < 1)
        return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1)
        return m2;
    if (h * 3 < 2)
        return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

// rgb and rgba are handled alike, as are hsl and hsla; either name takes an alpha or none.
std::optional<CssColor> ParseFunction(const std::string& name, std::string_view body)
{
    std::vector<std::string_view> parts;
    std::optional<std::string_view> alphaText;
    if (!SplitArguments(body, parts, alphaText))
        return std::nullopt;
    auto alpha = ParseAlpha(alphaText);
    if (!alpha)
        return std::nullopt;
    std::optional<Argument> a[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = ParseArgument(parts[i]);
        if (!a[i])
            return std::nullopt;
    }
    CssColor color;
    color.alpha = *alpha;
    if (name == "rgb" || name == "rgba") {
        std::uint8_t* channels[] = {&color.red, &color.green, &color.blue};
        for (int i = 0; i < 3; ++i) {
            // Each channel is a percentage of 255 or a plain number and they may be mixed; 50%
            // gives 127.5, rounded to 128.
            if (a[i]->unit == "%")
                *channels[i] = Channel(a[i]->value * 255 / 100);
            else if (a[i]->unit.empty())
                *channels[i] = Channel(a[i]->value);
            else
                return std::nullopt;
        }
        return color;
    }
    // hsl(): the hue in degrees (or another angle unit), saturation and lightness as percentages (a bare
    // number is taken as one).
    double hue = a[0]->value;
    // 1turn is 360 degrees, 400grad is 360 and π rad is 180.
    if (a[0]->unit == "rad")
        hue = hue * 180 / M_PI;
    else if (a[0]->unit == "grad")
        hue = hue * 0.9;
    else if (a[0]->unit == "turn")
        hue = hue * 360;
    else if (!a[0]->unit.empty() && a[0]->unit != "deg")
        return std::nullopt;
    if ((a[1]->unit != "%" && !a[1]->unit.empty()) || (a[2]->unit != "%" && !a[2]->unit.empty()))
        return std::nullopt;
    // -30 gives fmod(-30, 360) = -30, plus 360 is 330, so h = 330/360.
    double h = std::fmod(std::fmod(hue, 360) + 360, 360) / 360;
    double s = std::clamp(a[1]->value / 100, 0.0, 1.0);
    double l = std::clamp(a[2]->value / 100, 0.0, 1.0);
    // For hsl(120, 100%, 50%): h = 1/3, s = 1, l = 0.5, so m2 = 1 and m1 = 0; red reads 2/3 and
    // gets 0, green reads 1/3 and gets 1, blue reads 0 and gets 0, giving 0, 255, 0.
    double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
    double m1 = l * 2 - m2;
    color.red = Channel(HueToRgb(m1, m2, h + 1.0 / 3) * 255);
    color.green = Channel(HueToRgb(m1, m2, h) * 255);
    color.blue = Channel(HueToRgb(m1, m2, h - 1.0 / 3) * 255);
    return color;
}

} // namespace

// Hex is taken before lowercasing since HexDigit accepts either case; everything else compares
// lowercased, so "RGB(" and "Red" are accepted.
std::optional<CssColor> ParseCssColor(std::string_view text)
{
    text = Trim(text);
    if (text.empty() || text.size() > 256)
        return std::nullopt;
    if (text.front() == '#')
        return ParseHex(text.substr(1));
    std::string lower = Lower(text);
    if (lower == "transparent") {
        CssColor color;
        color.alpha = 0;
        return color;
    }
    if (lower == "currentcolor") {
        CssColor color;
        color.current = true;
        return color;
    }
    // The text must end in ')' and the trimmed name before '(' must be rgb, rgba, hsl or hsla; the
    // body is what lies between the brackets.
    if (std::size_t open = lower.find('('); open != std::string::npos) {
        std::string name(Trim(std::string_view(lower).substr(0, open)));
        if (lower.back() != ')' || (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla"))
            return std::nullopt;
        return ParseFunction(name, std::string_view(lower).substr(open + 1, lower.size() - open - 2));
    }
    // Binary search works only while kNamedColors stays sorted; lower_bound finds the first entry
    // not below the name, and the equality check rejects a near miss.
    auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), lower,
                               [](const NamedColor& entry, const std::string& name) { return name.compare(entry.name) > 0; });
    if (it == std::end(kNamedColors) || lower != it->name)
        return std::nullopt;
    CssColor color;
    color.red = static_cast<std::uint8_t>(it->rgb >> 16);
    color.green = static_cast<std::uint8_t>(it->rgb >> 8);
    color.blue = static_cast<std::uint8_t>(it->rgb);
    return color;
}

// Alpha below 255 is written as a fraction to four places, so 128 gives 128/255 = 0.5020.
std::string CssColor::ToLayoutText() const
{
    if (current)
        return "currentcolor";
    char text[48];
    if (alpha == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
    else
        std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.4f)", red, green, blue, alpha / 255.0);
    return text;
}

} // namespace os::browser
