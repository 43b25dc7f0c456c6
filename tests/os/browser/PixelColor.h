// PixelColor: the colour channels of a painted pixel (a premultiplied ARGB word, opaque where tests look)
// and comparisons with a tolerance.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace browsertest {

struct Rgb {
    int r, g, b;
};

inline Rgb Channels(std::uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

inline bool Near(std::uint32_t pixel, Rgb expected, int tolerance)
{
    Rgb got = Channels(pixel);
    return std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
           std::abs(got.b - expected.b) <= tolerance;
}

inline std::string Describe(std::uint32_t pixel)
{
    Rgb c = Channels(pixel);
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

} // namespace browsertest
