// TagAccess: the computed style and layout state litehtml keeps in protected members of every element box, read
// and written by the engine's own layout (flex containers, their items, table columns, fonts).
#pragma once

#include <litehtml/litehtml.h>

namespace os::browser {

// Never instantiated: a class derived from html_tag may name its protected members, and a pointer to such a
// member applies to any html_tag, whichever litehtml class it is (an element of ours, generated content, an
// anonymous box of the flex layout).
class TagAccess final : public litehtml::html_tag {
public:
    TagAccess() = delete;

    static litehtml::style_display& Display(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_display); }
    static litehtml::element_float& Float(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_float); }
    static litehtml::element_position& Position(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_el_position); }
    static litehtml::overflow Overflow(const litehtml::html_tag& tag) { return tag.*(&TagAccess::m_overflow); }
    static litehtml::box_sizing BoxSizing(const litehtml::html_tag& tag) { return tag.*(&TagAccess::m_box_sizing); }
    static litehtml::white_space& WhiteSpace(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_white_space); }
    static int& ZIndex(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_z_index); }

    static litehtml::css_length& CssWidth(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_width); }
    static litehtml::css_length& CssHeight(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_height); }
    static litehtml::css_length& CssMinWidth(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_min_width); }
    static litehtml::css_length& CssMinHeight(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_min_height); }
    static litehtml::css_length& CssMaxWidth(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_max_width); }
    static litehtml::css_length& CssMaxHeight(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_max_height); }
    static litehtml::css_margins& CssMargins(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_margins); }
    static litehtml::css_margins& CssPadding(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_padding); }
    static litehtml::css_borders& CssBorders(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_borders); }
    static litehtml::css_offsets& CssOffsets(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_offsets); }
    static litehtml::css_length& CssTextIndent(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_css_text_indent); }

    static litehtml::margins& Margins(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_margins); }
    static litehtml::margins& Padding(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_padding); }
    static litehtml::margins& Borders(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_borders); }
    static int& LineHeight(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_line_height); }
    static bool& LineHeightIsNormal(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_lh_predefined); }

    static int FontSize(const litehtml::html_tag& tag) { return tag.*(&TagAccess::m_font_size); }
    static litehtml::uint_ptr& Font(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_font); }
    static litehtml::font_metrics& FontMetrics(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_font_metrics); }
    static const litehtml::font_metrics& FontMetrics(const litehtml::html_tag& tag) { return tag.*(&TagAccess::m_font_metrics); }

    static litehtml::box::vector& Boxes(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_boxes); }
    static litehtml::floated_box::vector& FloatsLeft(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_floats_left); }
    static litehtml::floated_box::vector& FloatsRight(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_floats_right); }
    static litehtml::table_grid* Grid(litehtml::html_tag& tag) { return (tag.*(&TagAccess::m_grid)).get(); }
    static const litehtml::elements_vector& Children(const litehtml::html_tag& tag) { return tag.*(&TagAccess::m_children); }
    static litehtml::elements_vector& MutableChildren(litehtml::html_tag& tag) { return tag.*(&TagAccess::m_children); }
    // The line or block box litehtml last placed any element in (text included).
    static litehtml::box*& PlacedIn(litehtml::element& element) { return element.*(&TagAccess::m_box); }
};

} // namespace os::browser
