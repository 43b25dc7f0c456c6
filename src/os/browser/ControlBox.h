// ControlBox: the box of a form control the host draws in place of content (an input, a select, a text
// area): a replaced element with a size of its own (from its font, size/cols/rows and options) that CSS may
// override, drawn flat in the page's colours, font, borders and padding, with the live value, placeholder,
// caret, check mark or selected option.
#pragma once

#include <litehtml/litehtml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/browser/FormBox.h"
#include "os/browser/TextEditing.h"

namespace os::browser {

// Made by MakeElementBox for input, select and textarea; used on the page's UI thread. What it shows comes
// from its node (FormControls) each time it is drawn; the box itself keeps only how far its text is
// scrolled and what it measured.
class ControlBox final : public FormBox {
public:
    explicit ControlBox(const std::shared_ptr<litehtml::document>& document) : FormBox(document) {}

    bool is_replaced() const override { return true; }
    int render(int x, int y, int max_width, bool second_pass = false) override;
    void get_content_size(litehtml::size& size, int max_width) override;
    int get_base_line() override;
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;
    // The control's content is its own: children are neither laid out, drawn nor hit.
    void draw_children(litehtml::uint_ptr, int, int, const litehtml::position*, litehtml::draw_flag, int) override {}
    void draw_stacking_context(litehtml::uint_ptr, int, int, const litehtml::position*, bool) override {}
    litehtml::element::ptr get_element_by_point(int x, int y, int client_x, int client_y) override;
    litehtml::element::ptr get_child_by_point(int, int, int, int, litehtml::draw_flag, int) override { return nullptr; }
    void calc_document_size(litehtml::size& size, int x = 0, int y = 0) override;
    bool fetch_positioned() override { return false; }
    void InsertChildren(const litehtml::element*, const std::vector<litehtml::element::ptr>&) override {}
    void RemoveChildren(const std::vector<litehtml::element::ptr>&) override {}

    // Text in the control's font: its width, and drawing it with its top left at (x, y) within `clip`.
    int TextWidth(const std::string& text);
    void DrawText(litehtml::uint_ptr hdc, const std::string& text, int x, int y, const litehtml::web_color& color,
                  const litehtml::position& clip);
    int FontHeight();
    litehtml::web_color TextColor();
    // The widest option label of a select (measured again only when the document changed).
    int OptionsWidth();
    // Text fields and text areas: the caret offset nearest a point given relative to the content box, and
    // the caret offset one line up (direction -1) or down (+1) in a text area.
    std::size_t OffsetAt(int x, int y);
    std::size_t CaretOnNextLine(std::size_t caret, int direction);
    // Whether the page's CSS took the native look away (appearance: none).
    bool AppearanceNone() const;

private:
    // What a text field or text area shows: the value (as bullets for a password) or the placeholder.
    struct Shown {
        std::string text;
        std::size_t caret = 0; // in `text`
        bool placeholder = false;
    };
    Shown ShownText();
    const std::vector<TextEditing::Line>& Lines(const std::string& text, int width);
    void DrawTextField(litehtml::uint_ptr hdc, const litehtml::position& content);
    void DrawTextArea(litehtml::uint_ptr hdc, const litehtml::position& content);
    void DrawSelect(litehtml::uint_ptr hdc, const litehtml::position& content);
    void DrawButtonLabel(litehtml::uint_ptr hdc, const litehtml::position& content);
    bool ShowsFocusRing() const;
    int AverageCharWidth();
    int TextAlignOffset(int textWidth, int boxWidth) const;

    int m_scrollX = 0;
    int m_scrollY = 0;
    std::uint64_t m_optionsVersion = 0;
    litehtml::uint_ptr m_optionsFont = 0;
    int m_optionsWidth = 0;
    // A text area's text as last broken into lines, at which width and in which font.
    std::string m_wrappedText;
    int m_wrappedWidth = -1;
    litehtml::uint_ptr m_wrappedFont = 0;
    std::vector<TextEditing::Line> m_lines;
};

} // namespace os::browser
