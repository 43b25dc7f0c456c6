/*
 * Lays out and paints form controls (checkboxes, radios, text fields, text areas, selects and
 * buttons) as single litehtml boxes whose content the box draws itself. FormControls::KindOf picks
 * the kind from the DOM node. get_content_size gives each kind an intrinsic size from its font,
 * its attributes or its option labels, and render applies CSS width, height and their limits on
 * top of that. draw paints the box through FormBox and then adds the kind's text, arrow, caret,
 * mark or focus ring through ControlPainter. OffsetAt and CaretOnNextLine map pointer positions
 * and vertical caret moves back to byte offsets in the value, using the same wrapped lines and
 * scroll offsets that painting left on the box.
 */
#include "os/browser/ControlBox.h"

#include <litehtml/document.h>

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <queue>

#include "os/browser/ControlPainter.h"
#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/FormControls.h"

namespace os::browser {

namespace {

using FormControls::Kind;

// The space a select keeps for its arrow, and the indent of its text, in its native look.
constexpr int kArrowWidth = 20;
constexpr int kSelectIndent = 4;
// Of a select's options, only this many of the longest labels are measured for its width: measuring each of
// tens of thousands of options would make every layout of the page slow.
constexpr std::size_t kMeasuredOptions = 48;

// Placeholder text is always drawn in this grey, whatever the element's colour.
const litehtml::web_color kPlaceholder(0x75, 0x75, 0x75);

// How much of a value is shown: a field or text area holding more (script may put megabytes in one) shows
// this much of its start, so that measuring and breaking its text stays quick.
constexpr std::size_t kShownField = 16 * 1024;
// A text area may show many lines, so it keeps far more of its value than a one-line field.
constexpr std::size_t kShownArea = 256 * 1024;

// `text` cut to at most `limit` bytes, between characters.
void Cut(std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return;
    std::size_t end = limit;
    // In UTF-8 a byte of the form 10xxxxxx continues a character. Stepping back over such bytes
    // lands on a character's first byte, so the resize drops a partial character whole. For
    // example, a limit of 5 inside a three-byte character that starts at byte 4 cuts the text to 4
    // bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

std::string Bullets(const std::string& value, std::size_t caret, std::size_t& shownCaret)
{
    static constexpr char kBullet[] = "\xE2\x80\xA2";
    std::string out;
    shownCaret = 0;
    // Next steps over one whole character, so each character gets one bullet. shownCaret counts
    // three bytes for each character that starts before the caret: in "héllo" with the caret at
    // byte 3, after the two-byte é, h and é give a shownCaret of 6.
    for (std::size_t i = 0; i < value.size(); i = TextEditing::Next(value, i)) {
        if (i < caret)
            shownCaret += 3;
        out += kBullet;
    }
    return out;
}

int SizeAttribute(const DomNode& node, const char* name, int fallback)
{
    const std::string* text = node.GetAttribute(name);
    if (!text)
        return fallback;
    char* end = nullptr;
    // Parsing stops at the first non-digit, so "12abc" reads as 12; text with no leading digits,
    // and values of zero or less, give the fallback.
    long value = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str() || value <= 0)
        return fallback;
    // Capped at 1000 characters or rows.
    return static_cast<int>(std::min<long>(value, 1000));
}

std::string ButtonLabel(const DomNode& node, Kind kind)
{
    // A value attribute wins even when it is empty. Its line breaks are removed because a button
    // label is drawn on one line.
    if (const std::string* value = node.GetAttribute("value"))
        return TextEditing::WithoutLineBreaks(*value);
    if (kind == Kind::Submit)
        return "Submit";
    if (kind == Kind::Reset)
        return "Reset";
    return {};
}

} // namespace

bool ControlBox::AppearanceNone() const
{
    for (const char* name : {"appearance", "-webkit-appearance", "-moz-appearance"}) {
        const char* value = get_style_property(name, false, nullptr);
        // An exact, case-sensitive match on the raw declaration; any of the three spellings
        // switches off the native look.
        if (value && std::string(value) == "none")
            return true;
    }
    return false;
}

int ControlBox::TextWidth(const std::string& text)
{
    // Without a font nothing can be measured, so every width is zero.
    if (text.empty() || !m_font)
        return 0;
    return get_document()->container()->text_width(text.c_str(), m_font);
}

int ControlBox::FontHeight()
{
    return m_font_metrics.height;
}

litehtml::web_color ControlBox::TextColor()
{
    // The colour is looked up with inheritance, and black is used when nothing gives one.
    return get_color("color", true, litehtml::web_color(0, 0, 0));
}

void ControlBox::DrawText(litehtml::uint_ptr hdc, const std::string& text, int x, int y, const litehtml::web_color& color,
                          const litehtml::position& clip)
{
    if (text.empty() || !m_font)
        return;
    litehtml::document_container* container = get_document()->container();
    litehtml::position pos(x, y, TextWidth(text), m_font_metrics.height);
    // The clip is set for this one string and removed afterwards, so text cannot spread outside
    // `clip`.
    container->set_clip(clip, litehtml::border_radiuses(), true, true);
    container->draw_text(hdc, text.c_str(), m_font, color, pos);
    container->del_clip();
}

int ControlBox::AverageCharWidth()
{
    int width = TextWidth("0");
    // The width of "0" stands in for an average character. If it cannot be measured, half the font
    // size is used, and never less than 1: a 16px font gives 8.
    return width > 0 ? width : std::max(1, m_font_size / 2);
}

int ControlBox::OptionsWidth()
{
    DomNode* node = Node();
    if (!node)
        return 0;
    std::uint64_t version = node->OwnerDocument().Version();
    // The cached width is reused until the document's version or the font differs from those of
    // the last measurement.
    if (version == m_optionsVersion && m_font == m_optionsFont)
        return m_optionsWidth;
    // The longest labels are the widest ones in practice; only they are measured.
    using Entry = std::pair<std::size_t, std::string>;
    auto longer = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    // The queue's top is the shortest label kept. A longer label replaces it, so once every option
    // has been seen the queue holds the 48 longest by byte count; a label tied with the top does
    // not replace it.
    std::priority_queue<Entry, std::vector<Entry>, decltype(longer)> longest(longer);
    for (DomNode* option : FormControls::Options(*node)) {
        std::string label = FormControls::OptionLabel(*option);
        if (longest.size() < kMeasuredOptions) {
            longest.emplace(label.size(), std::move(label));
        } else if (label.size() > longest.top().first) {
            longest.pop();
            longest.emplace(label.size(), std::move(label));
        }
    }
    int widest = 0;
    for (; !longest.empty(); longest.pop())
        widest = std::max(widest, TextWidth(longest.top().second));
    m_optionsVersion = version;
    m_optionsFont = m_font;
    m_optionsWidth = widest;
    return widest;
}

void ControlBox::get_content_size(litehtml::size& size, int)
{
    size.width = 0;
    size.height = 0;
    DomNode* node = Node();
    if (!node)
        return;
    Kind kind = FormControls::KindOf(*node);
    int line = m_font_metrics.height;
    switch (kind) {
    case Kind::Checkbox:
    case Kind::Radio:
        // Checkboxes and radios have a fixed 13 × 13 content box.
        size.width = size.height = 13;
        break;
    case Kind::Text:
    case Kind::Password:
    case Kind::Number:
        // The size attribute counts characters, 20 by default. With a "0" 8px wide, the default
        // field is 160px.
        size.width = SizeAttribute(*node, "size", 20) * AverageCharWidth();
        size.height = line;
        break;
    case Kind::Submit:
    case Kind::Reset:
    case Kind::Button:
        size.width = TextWidth(ButtonLabel(*node, kind));
        size.height = line;
        break;
    case Kind::Select:
        // Only the native look adds the text indent and the arrow's room to the widest option.
        size.width = OptionsWidth() + (AppearanceNone() ? 0 : kSelectIndent + kArrowWidth);
        size.height = line;
        break;
    case Kind::TextArea:
        size.width = SizeAttribute(*node, "cols", 20) * AverageCharWidth();
        // Rows use the CSS line height, which may differ from the font's height.
        size.height = SizeAttribute(*node, "rows", 2) * line_height();
        break;
    // Other kinds have an empty content box.
    default:
        break;
    }
}

int ControlBox::render(int x, int y, int max_width, bool)
{
    int parentWidth = max_width;
    // Margins, padding and borders are worked out against the parent's width before they are used
    // below.
    calc_outlines(parentWidth);
    m_pos.clear();
    // m_pos is the content box: it starts at the given corner and moves in by the left and top
    // margin, border and padding.
    m_pos.move_to(x, y);
    m_pos.x += content_margins_left();
    m_pos.y += content_margins_top();

    litehtml::size intrinsic;
    get_content_size(intrinsic, max_width);
    const int paddingAndBorderX = m_padding.width() + m_borders.width();
    const int paddingAndBorderY = m_padding.height() + m_borders.height();
    bool borderBox = m_box_sizing == litehtml::box_sizing_border_box;

    int width = intrinsic.width;
    if (!m_css_width.is_predefined()) {
        width = calc_width(parentWidth);
        // Under border-box the CSS width includes padding and border, so "width: 200px" with
        // padding 4 + 4 and border 1 + 1 leaves a content width of 190.
        if (borderBox)
            width -= paddingAndBorderX;
    }
    if (!m_css_max_width.is_predefined()) {
        int most = get_document()->cvt_units(m_css_max_width, m_font_size, parentWidth);
        width = std::min(width, borderBox ? most - paddingAndBorderX : most);
    }
    if (!m_css_min_width.is_predefined()) {
        int least = m_css_min_width.calc_percent(parentWidth);
        // The minimum is applied after the maximum, so it wins when the two conflict.
        width = std::max(width, borderBox ? least - paddingAndBorderX : least);
    }

    // The predefined height is the content box's already, border-box sizing taken into account.
    int height = intrinsic.height;
    if (int predefined = 0; get_predefined_height(predefined))
        height = predefined;
    // Percentage maximum and minimum heights are skipped; only lengths that convert without a
    // containing height are applied.
    if (!m_css_max_height.is_predefined() && m_css_max_height.units() != litehtml::css_units_percentage) {
        int most = get_document()->cvt_units(m_css_max_height, m_font_size);
        height = std::min(height, borderBox ? most - paddingAndBorderY : most);
    }
    if (!m_css_min_height.is_predefined() && m_css_min_height.units() != litehtml::css_units_percentage) {
        int least = get_document()->cvt_units(m_css_min_height, m_font_size);
        height = std::max(height, borderBox ? least - paddingAndBorderY : least);
    }

    // Limits larger than the padding and border can push the size below zero, so it is clamped at
    // 0.
    m_pos.width = std::max(width, 0);
    m_pos.height = std::max(height, 0);
    calc_auto_margins(parentWidth);
    // The width returned includes the left and right margins, borders and padding.
    return m_pos.width + content_margins_left() + content_margins_right();
}

int ControlBox::get_base_line()
{
    DomNode* node = Node();
    Kind kind = node ? FormControls::KindOf(*node) : Kind::None;
    int below = margin_bottom();
    // These kinds put their baseline at the bottom of the border box, so only the bottom margin
    // lies below it.
    if (kind == Kind::Checkbox || kind == Kind::Radio || kind == Kind::TextArea)
        return below;
    // The baseline of the text line, which sits in the middle of the content box.
    int textTop = (m_pos.height - m_font_metrics.height) / 2;
    // The result is the distance from the bottom of the margin box up to the text's baseline. For
    // a content height of 20, a font height of 16 and an ascent of 12, textTop is 2 and the
    // baseline lies 6 above the content's bottom, before the bottom padding, border and margin are
    // added.
    return below + m_borders.bottom + m_padding.bottom + m_pos.height - textTop - m_font_metrics.ascent;
}

litehtml::element::ptr ControlBox::get_element_by_point(int x, int y, int, int)
{
    // The whole control is one hit target: a point inside returns the control itself, never a
    // child.
    if (!is_visible() || !is_point_inside(x, y))
        return nullptr;
    return shared_from_this();
}

void ControlBox::calc_document_size(litehtml::size& size, int x, int y)
{
    // The qualified call runs litehtml::element's version directly, bypassing the overrides of the
    // classes in between.
    litehtml::element::calc_document_size(size, x, y);
}

int ControlBox::TextAlignOffset(int textWidth, int boxWidth) const
{
    // Text as wide as the box or wider starts at the left edge, and scrolling decides what is
    // shown.
    if (textWidth >= boxWidth)
        return 0;
    switch (m_text_align) {
    case litehtml::text_align_center:
        return (boxWidth - textWidth) / 2;
    case litehtml::text_align_right:
        // Right-aligned text ends one pixel before the right edge, the same pixel column
        // DrawTextField leaves out when it measures its room.
        return boxWidth - textWidth - 1;
    default:
        return 0;
    }
}

ControlBox::Shown ControlBox::ShownText()
{
    Shown shown;
    DomNode* node = Node();
    std::string value = FormControls::Value(*node);
    // An empty value shows the placeholder, with its caret at 0. A text area keeps the
    // placeholder's line breaks in normalised form and a field drops them; both are cut to the
    // field's limit.
    if (value.empty()) {
        const std::string* placeholder = node->GetAttribute("placeholder");
        if (placeholder) {
            bool area = node->Tag() == "textarea";
            shown.text = area ? TextEditing::NormalizeLineBreaks(*placeholder) : TextEditing::WithoutLineBreaks(*placeholder);
            Cut(shown.text, kShownField);
            shown.placeholder = true;
        }
        return shown;
    }
    std::size_t caret = FormControls::Caret(*node);
    Cut(value, node->Tag() == "textarea" ? kShownArea : kShownField);
    // Cutting the value may leave the caret past its end, so the caret is clamped to the shown
    // text.
    caret = std::min(caret, value.size());
    if (FormControls::KindOf(*node) == Kind::Password) {
        // A password shows bullets, and its caret is moved to the bullet string's byte offset.
        shown.text = Bullets(value, caret, shown.caret);
        return shown;
    }
    shown.text = std::move(value);
    shown.caret = caret;
    return shown;
}

const std::vector<TextEditing::Line>& ControlBox::Lines(const std::string& text, int width)
{
    // The lines are kept until the text, the width or the font changes: painting again (the pointer moving,
    // a caret move) does not break the text again.
    if (text != m_wrappedText || width != m_wrappedWidth || m_font != m_wrappedFont) {
        // The returned reference points at m_lines, which the next call with different text, width
        // or font overwrites.
        m_lines = TextEditing::Wrap(text, width, [this](std::string_view part) { return TextWidth(std::string(part)); });
        m_wrappedText = text;
        m_wrappedWidth = width;
        m_wrappedFont = m_font;
    }
    return m_lines;
}

void ControlBox::DrawTextField(litehtml::uint_ptr hdc, const litehtml::position& content)
{
    Shown shown = ShownText();
    DomNode* node = Node();
    bool focused = HasPseudoClass("focus");
    int total = TextWidth(shown.text);
    int caretX = shown.placeholder ? 0 : TextWidth(shown.text.substr(0, shown.caret));
    // The last pixel column is kept for the caret.
    int room = std::max(content.width - 1, 0);
    if (!focused || shown.placeholder) {
        // Without focus, or while the placeholder shows, the field shows its start.
        m_scrollX = 0;
    } else {
        // The caret stays in view; no more of the text's end scrolls out than the caret needs.
        if (caretX - m_scrollX > room)
            m_scrollX = caretX - room;
        if (caretX < m_scrollX)
            m_scrollX = caretX;
        // After text is deleted at the end, this scrolls back so that the end of the text sits at
        // the right edge instead of leaving a gap.
        if (total - m_scrollX < room)
            m_scrollX = std::max(0, total - room);
    }
    int align = TextAlignOffset(total, content.width);
    int textTop = content.y + (content.height - m_font_metrics.height) / 2;
    DrawText(hdc, shown.text, content.x + align - m_scrollX, textTop, shown.placeholder ? kPlaceholder : TextColor(), content);
    bool editable = !FormControls::IsReadOnly(*node) && !FormControls::IsDisabled(*node);
    if (focused && editable) {
        // The caret is clamped to lie inside the content box.
        int x = std::min(content.x + align + caretX - m_scrollX, content.right() - 1);
        ControlPainter::Caret(reinterpret_cast<cairo_t*>(hdc), x, textTop, m_font_metrics.height, TextColor(), content);
    }
}

void ControlBox::DrawTextArea(litehtml::uint_ptr hdc, const litehtml::position& content)
{
    Shown shown = ShownText();
    DomNode* node = Node();
    bool focused = HasPseudoClass("focus");
    const std::vector<TextEditing::Line>& lines = Lines(shown.text, content.width);
    int lineHeight = std::max(line_height(), 1);
    std::size_t caretLine = shown.placeholder ? 0 : TextEditing::LineOf(lines, shown.caret);
    int caretY = static_cast<int>(caretLine) * lineHeight;
    int contentHeight = static_cast<int>(lines.size()) * lineHeight;
    if (focused && !shown.placeholder) {
        if (caretY + lineHeight - m_scrollY > content.height)
            m_scrollY = caretY + lineHeight - content.height;
        if (caretY < m_scrollY)
            m_scrollY = caretY;
    }
    // The scroll is kept between 0 and the height of the text below the view, which also covers
    // text that has shrunk since the last paint.
    m_scrollY = std::clamp(m_scrollY, 0, std::max(0, contentHeight - content.height));
    litehtml::web_color color = shown.placeholder ? kPlaceholder : TextColor();
    // Half the leading is added above the font's height, so text sits in the middle of its line.
    int half = (lineHeight - m_font_metrics.height) / 2;
    // Drawing starts at the first line the scroll leaves at least partly in view and stops at the
    // first line that starts below the content box.
    std::size_t first = static_cast<std::size_t>(m_scrollY / lineHeight);
    for (std::size_t i = first; i < lines.size(); ++i) {
        int top = content.y + static_cast<int>(i) * lineHeight - m_scrollY;
        if (top >= content.bottom())
            break;
        std::string text = shown.text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        int align = TextAlignOffset(TextWidth(text), content.width);
        DrawText(hdc, text, content.x + align, top + half, color, content);
    }
    bool editable = !FormControls::IsReadOnly(*node) && !FormControls::IsDisabled(*node);
    if (focused && editable) {
        const TextEditing::Line& line = lines[caretLine];
        // Over a placeholder the caret sits at the start of its line. Otherwise it is kept no
        // earlier than the start of its line.
        std::size_t caret = shown.placeholder ? line.begin : std::max(shown.caret, line.begin);
        std::string before = shown.text.substr(line.begin, std::min(caret, line.end) - line.begin);
        // The caret's x is the width of the line's text before it, clamped inside the box like a
        // field's caret.
        int x = std::min(content.x + TextWidth(before), content.right() - 1);
        ControlPainter::Caret(reinterpret_cast<cairo_t*>(hdc), x, content.y + caretY - m_scrollY + half,
                              m_font_metrics.height, TextColor(), content);
    }
}

void ControlBox::DrawSelect(litehtml::uint_ptr hdc, const litehtml::position& content)
{
    DomNode* node = Node();
    bool native = !AppearanceNone();
    int index = FormControls::SelectedIndex(*node);
    std::string label;
    // A negative index means no option is selected, and no label is drawn.
    if (index >= 0) {
        std::vector<DomNode*> options = FormControls::Options(*node);
        label = FormControls::OptionLabel(*options[static_cast<std::size_t>(index)]);
    }
    litehtml::position textBox = content;
    if (native) {
        textBox.x += kSelectIndent;
        // The native look moves the label in by the indent and keeps the arrow's width free on the
        // right; with appearance none the label uses the whole content box.
        textBox.width = std::max(0, content.width - kSelectIndent - kArrowWidth);
    }
    int textTop = content.y + (content.height - m_font_metrics.height) / 2;
    DrawText(hdc, label, textBox.x, textTop, TextColor(), textBox);
    if (native) {
        litehtml::position arrow(content.right() - kArrowWidth, content.y, kArrowWidth, content.height);
        ControlPainter::Arrow(reinterpret_cast<cairo_t*>(hdc), arrow, TextColor());
    }
}

void ControlBox::DrawButtonLabel(litehtml::uint_ptr hdc, const litehtml::position& content)
{
    DomNode* node = Node();
    std::string label = ButtonLabel(*node, FormControls::KindOf(*node));
    int width = TextWidth(label);
    // The label is centred in the content box, and a label wider than the box starts to the left
    // of it.
    int left = content.x + (content.width - width) / 2;
    int top = content.y + (content.height - m_font_metrics.height) / 2;
    litehtml::position padding = content;
    padding += m_padding;
    // The clip is the padding box, so a wide label may spread into the padding but not over the
    // border.
    DrawText(hdc, label, left, top, TextColor(), padding);
}

bool ControlBox::ShowsFocusRing() const
{
    if (!HasPseudoClass("focus-visible"))
        return false;
    auto says = [this](const char* property, const char* value) {
        const char* declared = get_style_property(property, false, nullptr);
        // A prefix test, so "0px" also matches "0" and "none solid" matches "none".
        return declared && std::string(declared).rfind(value, 0) == 0;
    };
    // The ring shows only for keyboard-style focus, and only when no outline declaration switches
    // it off.
    return !says("outline", "none") && !says("outline", "0") && !says("outline-style", "none") &&
           !says("outline-width", "0");
}

void ControlBox::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip)
{
    DomNode* node = Node();
    if (!node) {
        FormBox::draw(hdc, x, y, clip);
        return;
    }
    Kind kind = FormControls::KindOf(*node);
    litehtml::position content = m_pos;
    content.x += x;
    content.y += y;
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    bool native = !AppearanceNone();
    // Only native checkboxes and radios take this path; with appearance none they are drawn by
    // FormBox like any other box.
    if ((kind == Kind::Checkbox || kind == Kind::Radio) && native) {
        // The native look replaces the box's own background and border, as in browsers.
        ControlPainter::Mark mark;
        mark.checked = FormControls::Checked(*node);
        mark.indeterminate = kind == Kind::Checkbox && FormControls::Indeterminate(*node);
        mark.hover = HasPseudoClass("hover");
        mark.disabled = FormControls::IsDisabled(*node);
        // accent-color is looked up with inheritance, and "auto" keeps the painter's own colour.
        if (const char* accent = get_style_property("accent-color", true, nullptr); accent && std::string(accent) != "auto")
            mark.accent = litehtml::web_color::from_string(accent, get_document()->container());
        if (kind == Kind::Checkbox)
            ControlPainter::CheckBox(cr, content, mark);
        else
            ControlPainter::Radio(cr, content, mark);
        // Returning before FormBox::draw leaves out the box's own background and border.
        return;
    }
    // The box's background and border are painted first, so the control's content is drawn on top
    // of them.
    FormBox::draw(hdc, x, y, clip);
    switch (kind) {
    case Kind::Text:
    case Kind::Password:
    case Kind::Number:
        DrawTextField(hdc, content);
        break;
    case Kind::TextArea:
        DrawTextArea(hdc, content);
        break;
    case Kind::Select:
        DrawSelect(hdc, content);
        break;
    case Kind::Submit:
    case Kind::Reset:
    case Kind::Button:
        DrawButtonLabel(hdc, content);
        break;
    default:
        break;
    }
    bool ringed = FormControls::IsTextField(kind) || kind == Kind::TextArea || kind == Kind::Select;
    if (ringed && ShowsFocusRing()) {
        litehtml::position border = content;
        border += m_padding;
        border += m_borders;
        // The ring follows the border box, with the top-left radius used for every corner.
        litehtml::border_radiuses radius = m_css_borders.radius.calc_percents(border.width, border.height);
        ControlPainter::FocusRing(cr, border, radius.top_left_x);
    }
}

std::size_t ControlBox::OffsetAt(int x, int y)
{
    DomNode* node = Node();
    if (!node)
        return 0;
    Kind kind = FormControls::KindOf(*node);
    std::string value = FormControls::Value(*node);
    auto measure = [this](std::string_view part) { return TextWidth(std::string(part)); };
    // The value is cut as it is for display, so offsets beyond the shown part cannot be returned.
    Cut(value, kind == Kind::TextArea ? kShownArea : kShownField);
    if (kind == Kind::TextArea) {
        // The text is wrapped at the content width, as painting does, so the same cached lines are
        // used.
        const std::vector<TextEditing::Line>& lines = Lines(value, m_pos.width);
        int lineHeight = std::max(line_height(), 1);
        // x and y are taken from the content box's corner, since no position is subtracted. The
        // scroll is added, and points above or below the text give its first or last line.
        int row = std::clamp((y + m_scrollY) / lineHeight, 0, static_cast<int>(lines.size()) - 1);
        return TextEditing::OffsetAtX(value, lines[static_cast<std::size_t>(row)], x, measure);
    }
    // Controls that are not text fields and not text areas always give offset 0.
    if (!FormControls::IsTextField(kind))
        return 0;
    std::string shown = value;
    if (kind == Kind::Password) {
        std::size_t unused = 0;
        shown = Bullets(value, 0, unused);
    }
    int align = TextAlignOffset(TextWidth(shown), m_pos.width);
    TextEditing::Line line{0, shown.size()};
    // The scroll and the alignment are undone so that x is measured from the start of the text.
    std::size_t offset = TextEditing::OffsetAtX(shown, line, x - align + m_scrollX, measure);
    if (kind != Kind::Password)
        return offset;
    // Bullets are three bytes each: count characters to find the value's offset.
    std::size_t characters = offset / 3;
    std::size_t at = 0;
    // Walking Next that many characters turns a bullet count back into a byte offset in the value,
    // whose characters may be one to four bytes long.
    for (std::size_t i = 0; i < characters; ++i)
        at = TextEditing::Next(value, at);
    return at;
}

std::size_t ControlBox::CaretOnNextLine(std::size_t caret, int direction)
{
    DomNode* node = Node();
    std::string value = FormControls::Value(*node);
    Cut(value, kShownArea);
    caret = std::min(caret, value.size());
    const std::vector<TextEditing::Line>& lines = Lines(value, m_pos.width);
    std::size_t row = TextEditing::LineOf(lines, caret);
    // Moving up from the first line goes to the start of the value, and moving down from the last
    // line goes to its end.
    if ((direction < 0 && row == 0) || (direction > 0 && row + 1 >= lines.size()))
        return direction < 0 ? 0 : value.size();
    const TextEditing::Line& line = lines[row];
    // The caret keeps its horizontal position: the width of its line's text before it is the x
    // looked up on the neighbouring line.
    int x = TextWidth(value.substr(line.begin, std::min(caret, line.end) - line.begin));
    auto measure = [this](std::string_view part) { return TextWidth(std::string(part)); };
    return TextEditing::OffsetAtX(value, lines[direction < 0 ? row - 1 : row + 1], x, measure);
}

} // namespace os::browser
