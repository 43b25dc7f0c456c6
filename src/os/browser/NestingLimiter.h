// NestingLimiter: bounds how deeply markup nests before the HTML parser reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os::browser {

// The parser's tree building looks through every open element for each start tag it reads, so markup nested
// many thousands deep costs it time that grows with the square of the depth. This pass reads tags the simple
// way (comments, raw text elements, quoted attribute values and void elements understood; elements whose end
// tag may be left out not counted) and leaves out start tags that would open an element deeper than
// `limit`: their content stays, attached at that depth. Markup within the limit is returned unchanged.
std::string LimitNesting(std::string_view html, std::size_t limit);

} // namespace os::browser
