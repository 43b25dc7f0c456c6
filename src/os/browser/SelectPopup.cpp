/*
 * Drop-down list for a select element: a flat list of its options and optgroup labels, a
 * highlighted row, a window of m_rows rows starting at m_first, and an optional scroll bar. The
 * constructor builds the list, sizes and places the popup against the anchor, and highlights the
 * selected option. Refresh rebuilds the list whenever the document's version changes, keeping the
 * highlight on the same node. The public entry points call it first so item indexes match the
 * current tree.
 */
#include "os/browser/SelectPopup.h"

#include <algorithm>
#include <cctype>

#include "os/browser/ControlBox.h"
#include "os/browser/ControlPainter.h"
#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/FormControls.h"

namespace os::browser {

namespace {

constexpr int kMaximumRows = 20;
constexpr int kPadding = 4;     // text indent of a row
constexpr int kGroupIndent = 12; // options under an optgroup label
constexpr int kScrollBarWidth = 12;
constexpr int kMinimumThumb = 16;

const litehtml::web_color kBackground(0xFF, 0xFF, 0xFF);
const litehtml::web_color kBorder(0x76, 0x76, 0x76);
const litehtml::web_color kHighlight(0x19, 0x67, 0xD2);
const litehtml::web_color kHighlightText(0xFF, 0xFF, 0xFF);
const litehtml::web_color kDisabledText(0xA0, 0xA0, 0xA0);
const litehtml::web_color kGroupText(0x50, 0x50, 0x50);
const litehtml::web_color kTrack(0xF1, 0xF1, 0xF1);
const litehtml::web_color kThumbColor(0xC1, 0xC1, 0xC1);

// Virtual-key codes of the keys the list answers.
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kUp = 38;
constexpr int kDown = 40;

} // namespace

SelectPopup::SelectPopup(DomNode& select, ControlBox& box, const litehtml::position& anchor, int viewWidth, int viewHeight)
    : m_select(&select)
{
    Refresh();
    // At least 1, so the divisions by m_rowHeight below never divide by zero.
    m_rowHeight = std::max(box.FontHeight() + 4, 1);
    int wanted = std::min<int>(static_cast<int>(m_items.size()), kMaximumRows);
    // An empty select still gets a one-row popup.
    wanted = std::max(wanted, 1);
    // Below the select when the rows fit there; else on the side with more room, with as many rows as fit.
    int below = viewHeight - anchor.bottom() - 2;
    int above = anchor.top() - 2;
    // With 30 items, 20px rows, 250 below and 400 above, 400 does not fit below and below is
    // smaller, so it opens upwards with 20 rows. With 100 above it opens downwards with 12 rows
    // and scrolls.
    bool downwards = wanted * m_rowHeight <= below || below >= above;
    int room = std::max(downwards ? below : above, m_rowHeight);
    m_rows = std::clamp(room / m_rowHeight, 1, wanted);
    m_scrolls = static_cast<int>(m_items.size()) > m_rows;
    bool grouped = std::any_of(m_items.begin(), m_items.end(), [](const Item& item) { return item.grouped; });
    // The final 2 is the one-pixel border on each side.
    int width = box.OptionsWidth() + 2 * kPadding + (grouped ? kGroupIndent : 0) + (m_scrolls ? kScrollBarWidth : 0) + 2;
    width = std::max(width, anchor.width);
    int height = m_rows * m_rowHeight + 2;
    // Kept inside the view's right edge, but never left of 0 when wider than the view.
    int x = std::max(0, std::min(anchor.x, viewWidth - width));
    int y = downwards ? anchor.bottom() : anchor.top() - height;
    m_rect = litehtml::position(x, y, width, height);
    int selected = FormControls::SelectedIndex(select);
    int start = 0;
    // A selected index of -1 matches no item, leaving the first row.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].option == selected && selected >= 0)
            start = static_cast<int>(i);
    }
    // When the start cannot be chosen, the next selectable item below is highlighted; with none,
    // Highlight gets -1 and does nothing.
    Highlight(Selectable(start) ? start : Seek(start, 1));
}

void SelectPopup::Refresh()
{
    DomNode* select = m_select.Get();
    std::uint64_t version = select->OwnerDocument().Version();
    // An empty list is always rebuilt.
    if (version == m_version && !m_items.empty())
        return;
    // The highlight is remembered by node so it survives the rebuild, or becomes -1 when its node
    // is gone.
    DomNode* highlighted = m_highlighted >= 0 && m_highlighted < static_cast<int>(m_items.size())
                               ? m_items[static_cast<std::size_t>(m_highlighted)].node
                               : nullptr;
    m_items.clear();
    int option = 0;
    for (DomNode* child : select->Children()) {
        if (!child->IsElement())
            continue;
        // Only direct option children and options directly inside an optgroup are listed. Options
        // are numbered in that order across groups, and that number is what the constructor
        // compares with SelectedIndex.
        if (child->Tag() == "option") {
            m_items.push_back({child, option++, FormControls::IsDisabled(*child), false});
        } else if (child->Tag() == "optgroup") {
            // A group label is stored disabled with option -1, so it can never be chosen.
            m_items.push_back({child, -1, true, false});
            for (DomNode* grandchild : child->Children()) {
                if (grandchild->IsElement() && grandchild->Tag() == "option")
                    m_items.push_back({grandchild, option++, FormControls::IsDisabled(*grandchild), true});
            }
        }
    }
    m_version = version;
    m_highlighted = -1;
    for (std::size_t i = 0; i < m_items.size() && highlighted; ++i) {
        if (m_items[i].node == highlighted)
            m_highlighted = static_cast<int>(i);
    }
    m_scrolls = static_cast<int>(m_items.size()) > m_rows && m_rows > 0;
    // Re-clamps the window to the new item count.
    ScrollTo(m_first);
}

std::string SelectPopup::Label(const Item& item) const
{
    if (item.option >= 0)
        return FormControls::OptionLabel(*item.node);
    // A group label comes from its label attribute, empty when absent.
    const std::string* label = item.node->GetAttribute("label");
    return label ? *label : std::string();
}

bool SelectPopup::Selectable(int item) const
{
    return item >= 0 && item < static_cast<int>(m_items.size()) && m_items[static_cast<std::size_t>(item)].option >= 0 &&
           !m_items[static_cast<std::size_t>(item)].disabled;
}

int SelectPopup::Seek(int item, int step) const
{
    // Scans from item itself; a start outside the list, like -2 from Up with no highlight, gives
    // -1.
    for (int i = item; i >= 0 && i < static_cast<int>(m_items.size()); i += step) {
        if (Selectable(i))
            return i;
    }
    return -1;
}

void SelectPopup::Highlight(int item)
{
    if (item < 0)
        return;
    m_highlighted = item;
    // Scrolls as little as needed: with 10 rows from 0, item 14 moves the window to start at 5,
    // making 14 the last row.
    if (item < m_first)
        ScrollTo(item);
    else if (item >= m_first + m_rows)
        ScrollTo(item - m_rows + 1);
}

void SelectPopup::ScrollTo(int first)
{
    int last = std::max(0, static_cast<int>(m_items.size()) - m_rows);
    m_first = std::clamp(first, 0, last);
}

int SelectPopup::HighlightedOption()
{
    Refresh();
    return Selectable(m_highlighted) ? m_items[static_cast<std::size_t>(m_highlighted)].option : -1;
}

int SelectPopup::ItemAt(int x, int y) const
{
    // The rows area excludes the border and scroll bar; a point below the last item gives -1.
    litehtml::position rows(m_rect.x + 1, m_rect.y + 1, m_rect.width - 2 - (m_scrolls ? kScrollBarWidth : 0),
                            m_rows * m_rowHeight);
    if (!rows.is_point_inside(x, y))
        return -1;
    int item = m_first + (y - rows.y) / m_rowHeight;
    return item < static_cast<int>(m_items.size()) ? item : -1;
}

int SelectPopup::PointAt(int x, int y)
{
    Refresh();
    int item = ItemAt(x, y);
    // Only a selectable row moves the highlight; group labels and disabled options give -1.
    if (!Selectable(item))
        return -1;
    m_highlighted = item;
    return m_items[static_cast<std::size_t>(item)].option;
}

litehtml::position SelectPopup::ScrollBar() const
{
    if (!m_scrolls)
        return litehtml::position(0, 0, 0, 0);
    // The track sits against the right border inside the frame; the rectangle is empty when
    // nothing scrolls.
    return litehtml::position(m_rect.right() - 1 - kScrollBarWidth, m_rect.y + 1, kScrollBarWidth, m_rect.height - 2);
}

litehtml::position SelectPopup::Thumb() const
{
    litehtml::position track = ScrollBar();
    int count = static_cast<int>(m_items.size());
    if (!m_scrolls || count <= 0)
        return litehtml::position(0, 0, 0, 0);
    // Track 198, rows 10 and count 30 give height 66 and span 20, and first 10 puts the top 132 ×
    // 10 / 20 = 66 below the track's top. long long keeps the products from overflowing.
    int height = std::max(kMinimumThumb, static_cast<int>(static_cast<long long>(track.height) * m_rows / count));
    height = std::min(height, track.height);
    int span = std::max(1, count - m_rows);
    int top = track.y + static_cast<int>(static_cast<long long>(track.height - height) * m_first / span);
    return litehtml::position(track.x, top, track.width, height);
}

bool SelectPopup::PressScrollBar(int x, int y)
{
    Refresh();
    litehtml::position track = ScrollBar();
    if (!m_scrolls || !track.is_point_inside(x, y))
        return false;
    litehtml::position thumb = Thumb();
    // A press on the thumb starts a drag, remembering where in the thumb it was grabbed; a press
    // elsewhere on the track pages by a window's rows toward the press.
    if (thumb.is_point_inside(x, y)) {
        m_dragging = true;
        m_dragOffset = y - thumb.y;
        return true;
    }
    ScrollTo(y < thumb.y ? m_first - m_rows : m_first + m_rows);
    return true;
}

void SelectPopup::DragTo(int y)
{
    litehtml::position track = ScrollBar();
    litehtml::position thumb = Thumb();
    int travel = track.height - thumb.height;
    if (travel <= 0)
        return;
    int top = std::clamp(y - m_dragOffset - track.y, 0, travel);
    int span = static_cast<int>(m_items.size()) - m_rows;
    // Inverts Thumb's mapping, rounding to nearest: travel 132, span 20 and top 70 give (1400 +
    // 66) / 132 = 11.
    ScrollTo(static_cast<int>((static_cast<long long>(top) * span + travel / 2) / travel));
}

bool SelectPopup::Key(int keyCode, char32_t character)
{
    Refresh();
    int count = static_cast<int>(m_items.size());
    int current = m_highlighted;
    int next = -1;
    switch (keyCode) {
    case kUp:
        next = Seek(current - 1, -1);
        break;
    case kDown:
        next = Seek(current + 1, 1);
        break;
    case kHome:
        next = Seek(0, 1);
        break;
    case kEnd:
        next = Seek(count - 1, -1);
        break;
    case kPageUp:
        // Page Up seeks downwards from a window above the highlight, and Page Down upwards from a
        // window below, so each lands on the farthest selectable item within a page.
        next = Seek(std::max(0, current - m_rows), 1);
        break;
    case kPageDown:
        next = Seek(std::min(count - 1, current + m_rows), -1);
        break;
    default:
        if (character > 0x20 && character < 0x7F) {
            // The next option whose label starts with the typed character, going round from the highlight.
            char typed = static_cast<char>(std::tolower(static_cast<int>(character)));
            for (int step = 1; step <= count && next < 0; ++step) {
                // Starts after the highlight and wraps: with 5 items and highlight 3 it tries 4,
                // 0, 1, 2, 3, and with no highlight (-1) it starts at 0.
                int item = (current + step + count) % count;
                std::string label = Selectable(item) ? Label(m_items[static_cast<std::size_t>(item)]) : std::string();
                if (!label.empty() && std::tolower(static_cast<unsigned char>(label[0])) == typed)
                    next = item;
            }
            break;
        }
        // Other keys, and characters outside printable ASCII, are left to the caller; handled keys
        // return true even when nothing moves.
        return false;
    }
    Highlight(next);
    return true;
}

void SelectPopup::Paint(cairo_t* cr, ControlBox& box)
{
    Refresh();
    auto hdc = reinterpret_cast<litehtml::uint_ptr>(cr);
    ControlPainter::Fill(cr, m_rect, kBackground);
    ControlPainter::Frame(cr, m_rect, kBorder);
    int rowWidth = m_rect.width - 2 - (m_scrolls ? kScrollBarWidth : 0);
    litehtml::web_color text = box.TextColor();
    int half = (m_rowHeight - box.FontHeight()) / 2;
    for (int row = 0; row < m_rows; ++row) {
        int index = m_first + row;
        if (index >= static_cast<int>(m_items.size()))
            break;
        const Item& item = m_items[static_cast<std::size_t>(index)];
        litehtml::position rect(m_rect.x + 1, m_rect.y + 1 + row * m_rowHeight, rowWidth, m_rowHeight);
        // The highlight shows only on a selectable item.
        bool highlighted = index == m_highlighted && Selectable(index);
        if (highlighted)
            ControlPainter::Fill(cr, rect, kHighlight);
        litehtml::web_color color = highlighted ? kHighlightText : item.option < 0 ? kGroupText : item.disabled ? kDisabledText : text;
        int indent = kPadding + (item.grouped ? kGroupIndent : 0);
        box.DrawText(hdc, Label(item), rect.x + indent, rect.y + half, color, rect);
    }
    if (m_scrolls) {
        ControlPainter::Fill(cr, ScrollBar(), kTrack);
        litehtml::position thumb = Thumb();
        // The thumb is drawn 2px in from each side of the track.
        thumb.x += 2;
        thumb.width -= 4;
        ControlPainter::Fill(cr, thumb, kThumbColor);
    }
}

} // namespace os::browser
