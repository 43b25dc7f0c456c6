// ElementBox: the litehtml element that lays out and paints one element of a page's tree, and PageBox, what
// every such box adds to litehtml's classes whichever of them it extends.
#pragma once

#include <litehtml/litehtml.h>

#include <memory>
#include <string>
#include <vector>

#include "os/browser/AttributeLengths.h"
#include "os/browser/CssBoxValues.h"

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

protected:
    ~PageBox() = default;

private:
    DomNode* m_node = nullptr;
};

// Removes `pieces` from `children` and clears their parent; keeps the order of the rest.
void RemovePieces(litehtml::elements_vector& children, const std::vector<litehtml::element::ptr>& pieces);

template <class Base>
class ElementBox : public Base, public PageBox {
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
        return m_css.Value(CssBox(), name, inherited, def);
    }
    // Stylesheet declarations go in without the element: litehtml would substitute var() in them while the
    // cascade is half done.
    void add_style(const litehtml::tstring& style, const litehtml::tstring& baseurl) override
    {
        this->m_style.add(style.c_str(), baseurl.c_str(), nullptr);
    }
    // The style attribute goes in normalized, and is hidden from litehtml's own reading of it meanwhile.
    void parse_styles(bool is_reparse = false) override
    {
        auto style = this->m_attrs.extract("style");
        if (style)
            this->m_style.add(m_css.StyleAttribute(style.mapped()).c_str(), nullptr, nullptr);
        Base::parse_styles(is_reparse);
        if (style)
            this->m_attrs.insert(std::move(style));
        CssBoxValues::ResolvePseudoElements(*this);
    }
    // Size attributes are read as HTML reads them.
    void parse_attributes() override
    {
        AttributeLengths lengths(this->m_attrs);
        Base::parse_attributes();
    }
    // calc() with a percentage of the containing block gets its size before litehtml uses it.
    void calc_outlines(int parent_width) override
    {
        m_css.BeforeLayout(CssBox(), LayoutLengths(), parent_width);
        Base::calc_outlines(parent_width);
    }

private:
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
