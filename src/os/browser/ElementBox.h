// ElementBox: the litehtml element that lays out and paints one element of a page's tree, and PageBox, what
// every such box adds to litehtml's classes whichever of them it extends.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/el_image.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "os/browser/AttributeLengths.h"
#include "os/browser/BoxPainter.h"
#include "os/browser/ChildPainter.h"
#include "os/browser/CssBoxValues.h"
#include "os/browser/CssDeclarations.h"
#include "os/browser/FlexBox.h"
#include "os/browser/LayoutStyle.h"
#include "os/browser/LineBreak.h"
#include "os/browser/PaintStyle.h"
#include "os/browser/ScrollBox.h"
#include "os/browser/TableAttributes.h"
#include "os/browser/TableRowOrder.h"

namespace os::browser {

class DomNode;

// Used on the page's UI thread by the page's LayoutTree, which made the box and keeps it for as long as its
// node lives. The box knows its node until the node is freed.
class PageBox {
public:
    DomNode* Node() const { return m_node; }
    void Bind(DomNode* node) { m_node = node; }

    // Forgets what the stylesheets gave the box, so that they can be applied to it again.
    virtual void ResetStyle() = 0;
    virtual void RemoveAttribute(const std::string& name) = 0;
    // Puts `pieces` among the box's children before `before` (at the end, ahead of generated content that
    // closes the box, when null or not a child).
    virtual void InsertChildren(const litehtml::element* before, const std::vector<litehtml::element::ptr>& pieces) = 0;
    virtual void RemoveChildren(const std::vector<litehtml::element::ptr>& pieces) = 0;
    // Moves the box to another litehtml document (the page's fonts and measures are renewed now and then).
    virtual void MoveToDocument(const std::shared_ptr<litehtml::document>& document) = 0;
    // What the box's style says about painting it that litehtml does not read.
    const PaintStyle& Paint() const { return m_paint; }
    // How far the box is scrolled (ScrollBox keeps it within range), and what ScrollBox measured of its
    // content at which layout.
    ScrollOffset& Scrolled() { return m_scroll; }
    ScrollMeasure& Measured() { return m_measured; }

protected:
    ~PageBox() = default;

    PaintStyle m_paint;
    ScrollOffset m_scroll;
    ScrollMeasure m_measured;

private:
    DomNode* m_node = nullptr;
};

// Removes `pieces` from `children` and clears their parent; keeps the order of the rest.
void RemovePieces(litehtml::elements_vector& children, const std::vector<litehtml::element::ptr>& pieces);

// Tables are laid out with each cell measured several times, so the cost of nested tables multiplies with
// each level: a table inside this many tables is laid out as a block. Returns the display value to use.
const char* LimitTableNesting(const litehtml::element& element, const char* display);

template <class Base>
class ElementBox : public Base, public PageBox, public FlexBox {
public:
    explicit ElementBox(const std::shared_ptr<litehtml::document>& document) : Base(document) {}

    void ResetStyle() override
    {
        this->m_style.clear();
        this->m_used_styles.clear();
        m_css.Reset();
    }
    void RemoveAttribute(const std::string& name) override
    {
        this->m_attrs.erase(name);
        if (name == "class")
            this->m_class_values.clear();
    }
    void InsertChildren(const litehtml::element* before, const std::vector<litehtml::element::ptr>& pieces) override
    {
        auto& children = this->m_children;
        auto at = children.end();
        for (auto it = children.begin(); before && it != children.end(); ++it) {
            if (it->get() == before) {
                at = it;
                break;
            }
        }
        if (at == children.end() && !children.empty() && IsAfter(*children.back()))
            at = children.end() - 1;
        for (const auto& piece : pieces)
            piece->parent(this->shared_from_this());
        children.insert(at, pieces.begin(), pieces.end());
    }
    void RemoveChildren(const std::vector<litehtml::element::ptr>& pieces) override
    {
        RemovePieces(this->m_children, pieces);
    }
    void MoveToDocument(const std::shared_ptr<litehtml::document>& document) override { this->m_doc = document; }

    // CSS values (CssBoxValues): litehtml reads every computed value here.
    const char* get_style_property(const char* name, bool inherited, const char* def = nullptr) const override
    {
        const char* value = m_css.Value(CssBox(), name, inherited, def);
        if (value && name[0] == 'd' && std::string_view(name) == "display")
            return LimitTableNesting(*this, value);
        return value;
    }
    // Size attributes are read as HTML reads them; a table's border attribute draws its borders.
    void parse_attributes() override
    {
        {
            AttributeLengths lengths(this->m_attrs);
            Base::parse_attributes();
        }
        ApplyTableAttributes(*this);
    }
    void init_font() override
    {
        Base::init_font();
        CompleteFont(*this);
    }
    // The style attribute goes in normalized and mended as stylesheet declarations do (add_style), and is
    // hidden from litehtml's own reading of it meanwhile.
    void parse_styles(bool is_reparse = false) override
    {
        auto style = this->m_attrs.extract("style");
        if (style)
            this->m_style.add(PrepareDeclarations(m_css.StyleAttribute(style.mapped())).c_str(), nullptr, nullptr);
        Base::parse_styles(is_reparse);
        if (style)
            this->m_attrs.insert(std::move(style));
        CssBoxValues::ResolvePseudoElements(*this);
        CompleteLayoutStyle(*this);
        StyleFlex(*this);
        m_paint.Read(*this, this->m_bg);
    }
    // calc() with a percentage of the containing block gets its size before litehtml uses it.
    void calc_outlines(int parent_width) override
    {
        m_css.BeforeLayout(CssBox(), LayoutLengths(), parent_width);
        Base::calc_outlines(parent_width);
    }
    int render(int x, int y, int max_width, bool second_pass = false) override
    {
        if (!this->have_parent())
            BeginFlexLayout(*this);
        if (IsFlexContainer())
            return RenderFlex(*this, x, y, max_width, second_pass);
        ApplyColumnWidths(*this);
        return Base::render(x, y, max_width, second_pass);
    }
    void init() override
    {
        TableRowOrder order(*this);
        Base::init();
    }
    int place_element(const litehtml::element::ptr& el, int max_width) override
    {
        KeepOnLine keep(*this, el, max_width);
        return Base::place_element(el, max_width);
    }
    bool is_floats_holder() const override { return StartsFormattingContext() || Base::is_floats_holder(); }
    int get_base_line() override { return IsFlexContainer() ? FlexBaseline(*this) : Base::get_base_line(); }
    bool get_predefined_height(int& height) const override
    {
        return ContentBoxHeight(*this, Base::get_predefined_height(height), height);
    }

    // Declarations reach litehtml mended where its own reading of them differs from a browser's. Stylesheet
    // declarations go in without the element: litehtml would substitute var() in them while the cascade is
    // half done.
    void add_style(const litehtml::tstring& style, const litehtml::tstring& baseurl) override
    {
        this->m_style.add(PrepareDeclarations(style).c_str(), baseurl.c_str(), nullptr);
    }
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override
    {
        if constexpr (std::is_same_v<Base, litehtml::el_image>)
            BoxPainter::PaintImageElement(View(), hdc, x, y, clip);
        else
            Base::draw(hdc, x, y, clip);
    }
    void draw_background(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override
    {
        if (!BoxPainter::PaintDecoration(View(), hdc, x, y, clip))
            Base::draw_background(hdc, x, y, clip);
    }
    void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip, litehtml::draw_flag flag,
                       int zindex) override
    {
        if (this->m_display == litehtml::display_table || this->m_display == litehtml::display_inline_table)
            Base::draw_children(hdc, x, y, clip, flag, zindex);
        else
            ChildPainter::Paint(View(), hdc, x, y, clip, flag, zindex);
    }
    litehtml::element::ptr get_child_by_point(int x, int y, int client_x, int client_y, litehtml::draw_flag flag,
                                              int zindex) override
    {
        // Hidden overflow is clipped to the padding box and its rounded corners, where litehtml clips it to
        // the content box.
        if (!ChildPainter::WithinClip(View(), x, y))
            return nullptr;
        // A scrolled box's children are where its scrolling moved them.
        ScrollOffset scrolled = ScrollBox::Offset(*this);
        litehtml::overflow overflow = this->m_overflow;
        this->m_overflow = litehtml::overflow_visible;
        auto hit = Base::get_child_by_point(x + scrolled.x, y + scrolled.y, client_x, client_y, flag, zindex);
        this->m_overflow = overflow;
        return hit;
    }

private:
    BoxView View()
    {
        return BoxView{*this, this->m_pos, this->m_padding, this->m_borders, this->m_css_borders, this->m_bg,
                       this->m_display, this->m_overflow, this->m_children, m_paint};
    }
    CssBoxValues::Box CssBox() const { return {*this, this->m_style, this->m_font, this->m_font_metrics}; }
    CssBoxValues::Lengths LayoutLengths()
    {
        return {{&this->m_css_width, &this->m_css_height, &this->m_css_min_width, &this->m_css_min_height,
                 &this->m_css_max_width, &this->m_css_max_height, &this->m_css_margins.top,
                 &this->m_css_margins.right, &this->m_css_margins.bottom, &this->m_css_margins.left,
                 &this->m_css_padding.top, &this->m_css_padding.right, &this->m_css_padding.bottom,
                 &this->m_css_padding.left, &this->m_css_offsets.top, &this->m_css_offsets.right,
                 &this->m_css_offsets.bottom, &this->m_css_offsets.left, &this->m_css_text_indent}};
    }

    static bool IsAfter(const litehtml::element& element)
    {
        const char* tag = element.get_tagName();
        return tag && std::string(tag) == "::after";
    }

    CssBoxValues m_css;
};

// Makes the box for an element with the given tag (lower case) in `document`.
std::shared_ptr<litehtml::element> MakeElementBox(const std::string& tag, const std::shared_ptr<litehtml::document>& document);

} // namespace os::browser
