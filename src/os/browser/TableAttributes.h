// TableAttributes: what the attributes of tables and their columns say about layout that litehtml leaves out:
// the border attribute of a table (borders round it and its cells) and the widths of its columns (<col>).
#pragma once

#include <litehtml/litehtml.h>

namespace os::browser {

// Once litehtml read `box`'s attributes: a table's border gives it an outset border that wide and its cells a
// one-pixel inset border; a col's or colgroup's width attribute is its width. The page's stylesheets still win.
void ApplyTableAttributes(litehtml::html_tag& box);

// Before a table is laid out: the widths its col elements (directly or in colgroups) give its columns.
void ApplyColumnWidths(litehtml::html_tag& table);

} // namespace os::browser
