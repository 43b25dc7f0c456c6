// TableRowOrder: a table's header rows before its body and its footer rows after it, whatever order the page
// wrote them in, while litehtml builds the table's grid.
#pragma once

#include <litehtml/litehtml.h>

namespace os::browser {

// Lives across litehtml's init of one table box (building its grid of rows and cells): moves the table's first
// header group to the front of its children and its first footer group to the back, and puts the children
// back in the page's order afterwards (the page's tree keeps its order; only the grid takes the new one).
class TableRowOrder {
public:
    explicit TableRowOrder(litehtml::html_tag& table);
    ~TableRowOrder();
    TableRowOrder(const TableRowOrder&) = delete;
    TableRowOrder& operator=(const TableRowOrder&) = delete;

private:
    litehtml::html_tag& m_table;
    litehtml::elements_vector m_saved;
    bool m_moved = false;
};

} // namespace os::browser
