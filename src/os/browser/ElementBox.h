// ElementBox: the litehtml element that lays out and paints one element of a page's tree, and PageBox, what
// every such box adds to litehtml's classes whichever of them it extends.
#pragma once

#include <litehtml/litehtml.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/browser/FlexBox.h"
#include "os/browser/LayoutStyle.h"
#include "os/browser/LineBreak.h"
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

protected:
    ~PageBox() = default;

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

    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def = nullptr) const override
    {
        const litehtml::tchar_t* value = Base::get_style_property(name, inherited, def);
        if (value && name[0] == 'd' && std::string_view(name) == "display")
            return LimitTableNesting(*this, value);
        return value;
    }
    void parse_attributes() override
    {
        Base::parse_attributes();
        ApplyTableAttributes(*this);
    }
    void init_font() override
    {
        Base::init_font();
        CompleteFont(*this);
    }
    void parse_styles(bool is_reparse = false) override
    {
        Base::parse_styles(is_reparse);
        CompleteLayoutStyle(*this);
        StyleFlex(*this);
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

private:
    static bool IsAfter(const litehtml::element& element)
    {
        const char* tag = element.get_tagName();
        return tag && std::string(tag) == "::after";
    }
};

// Makes the box for an element with the given tag (lower case) in `document`.
std::shared_ptr<litehtml::element> MakeElementBox(const std::string& tag, const std::shared_ptr<litehtml::document>& document);

} // namespace os::browser
