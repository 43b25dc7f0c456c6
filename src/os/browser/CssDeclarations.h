// CssDeclarations: a block of CSS declarations made ready for litehtml to read as a browser does.
#pragma once

#include <string>
#include <string_view>

namespace os::browser {

// Returns the declarations with two things mended that litehtml's own reading gets wrong: a url() holding a
// ';' (a data: URL) is quoted, so that it is not cut at it; and each `background` shorthand is followed by
// the longhands it stands for (background-image with every layer, -position, -size, -repeat and -color),
// since litehtml's reading of the shorthand drops gradients, all layers but one and sizes. A shorthand this
// cannot read is left to litehtml alone.
std::string PrepareDeclarations(std::string_view declarations);

} // namespace os::browser
