// CssVariables: var() references in a value replaced by the custom properties they name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace os::browser {

// The value of a custom property (lower case name, "--x") where the reference is, or nothing when it has none.
using CssCustomLookup = std::function<std::optional<std::string_view>(const std::string& name)>;

// A value that would grow past this by substitution is invalid: custom properties that refer to each other
// several times over would otherwise grow without bound.
inline constexpr std::size_t kMaxSubstitutedCss = 64 * 1024;

// Whether the value refers to a custom property (var() in any case, outside strings).
bool HasCssVariable(std::string_view value);

// `value` with every var(--name) and var(--name, fallback) replaced by the custom property's value, or by the
// fallback where the property has none (a fallback may hold var() again). Nothing when a reference has
// neither or is not well formed, or when the result grows past kMaxSubstitutedCss.
std::optional<std::string> SubstituteCssVariables(std::string_view value, const CssCustomLookup& lookup);

} // namespace os::browser
