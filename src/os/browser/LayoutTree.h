// LayoutTree: the layout of a page's element tree. Each element of the tree has one litehtml box for as long
// as it lives, and each text node the words of its text; every change to the tree reaches the boxes as it
// happens, and the next layout styles again only what changed and lays the page out.
#pragma once

#include <litehtml/litehtml.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os/browser/DomObserver.h"
#include "os/browser/ScrollBox.h"

namespace os::browser {

class DomDocument;
class DomNode;
class PageBox;
class PageContainer;

// Used on the page's UI thread only. Observes its document from construction to destruction.
class LayoutTree final : public DomObserver {
public:
    LayoutTree(DomDocument& document, PageContainer& container, litehtml::context& context);
    ~LayoutTree();
    LayoutTree(const LayoutTree&) = delete;
    LayoutTree& operator=(const LayoutTree&) = delete;

    void Created(DomNode& node) override;
    void Inserted(DomNode& parent, DomNode& child) override;
    void Removed(DomNode& parent, DomNode& child) override;
    void AttributeChanged(DomNode& element, const std::string& name) override;
    void DataChanged(DomNode& node) override;
    void Freed(DomNode& node) override;

    // The page's stylesheets changed in a way the tree does not show (a linked sheet arrived): the whole
    // page is styled again at the next update.
    void StyleSheetsChanged();
    // Something the layout measures changed outside the tree (an image arrived): laid out again at the next update.
    void ResourcesChanged() { m_layoutChanged = true; }
    // Sets or clears a pseudo-class of an element's box that no attribute shows (hover, focus, active); the
    // element is styled again at the next update when the page's stylesheets test that pseudo-class. True
    // when it is (the page looks different).
    bool SetPseudoClass(DomNode& element, const char* name, bool on);
    // A form control's state that selectors see changed apart from its attributes (its checkedness, whether
    // its placeholder shows): the element is styled again at the next update.
    void FormStateChanged(DomNode& element);
    // Styles what changed and lays the page out at the view's size if anything changed since the last update.
    void Update(int width, int height);

    // Paints the laid-out page with its top left corner at (x, y), scrolled as the view is, with the view's
    // scroll bar when the document is taller than the view.
    void Draw(cairo_t* cr, int x, int y, int width, int height);
    // The laid-out size of the document (0 before the first update).
    int ContentHeight() const { return m_contentHeight; }
    int ContentWidth() const { return m_contentWidth; }
    // How far the view is scrolled over the document, and how far it can go (as of the last update).
    ScrollOffset ViewScroll() const { return m_view; }
    ScrollOffset ViewRange() const;
    // Scrolls the view, clamped to its range (NaN counts as 0); true when it moved.
    bool ScrollView(double x, double y);
    // The border box of an element in client coordinates (where it shows after scrolling), or false when it
    // has no laid-out box.
    bool BorderBox(const DomNode& element, litehtml::position& box) const;
    // The content box of a laid-out box in client coordinates.
    litehtml::position Placement(const litehtml::element& box) const;
    // The litehtml box of an element (null for other nodes and for an element past the layout's bounds), as
    // the last update left it.
    litehtml::element* Box(const DomNode& element) const;
    // The deepest element of the tree at a point of the page (null where nothing is).
    DomNode* ElementAt(int x, int y) const;
    // How many times the whole page was styled from the start (its stylesheets changed, or its view).
    std::size_t FullStyles() const { return m_fullStyles; }
    // Whether the page holds more than the layout keeps (elements or words past its bounds are not laid
    // out); reported once, then false until it happens again.
    bool TakeTruncation() { return std::exchange(m_truncated, false); }

    // What one page may lay out: beyond these, elements and words are not laid out (and not shown).
    static constexpr std::size_t kMaximumBoxes = 50000;
    static constexpr std::size_t kMaximumWords = 300000;

private:
    struct Binding {
        std::shared_ptr<litehtml::element> box; // elements
        std::vector<std::shared_ptr<litehtml::element>> words; // text in an element that shows text
    };

    Binding* Find(const DomNode& node);
    const Binding* Find(const DomNode& node) const;
    PageBox* BoxOf(const DomNode& node) const;
    // The layout children that stand for a node (its box, or its words).
    std::vector<std::shared_ptr<litehtml::element>> PiecesOf(const DomNode& node) const;
    // The first layout child that stands for a node after `node` among its parent's children.
    const litehtml::element* NextPiece(const DomNode& node) const;
    bool ShowsText(const DomNode& parent) const;
    bool Attached(const DomNode& node) const;
    void MarkStyle(DomNode& node);
    // Notes what a node put into or taken out of the tree changes beyond itself.
    void NoteSubtree(const DomNode& subtree);
    void BuildStyleSheets();
    // Brings the stylesheets' media queries up to the view; true when one of them changed. (Left to itself,
    // litehtml's document::media_changed restyles through a root element these documents do not have.)
    bool ApplyMedia();
    void RenewDocument();
    // The words of a text node's text, within what the page may still lay out.
    std::vector<std::shared_ptr<litehtml::element>> Words(const std::string& text);
    void DropWords(Binding& binding);
    void Restyle(litehtml::element& top);
    void StyleChanged();
    litehtml::element* Root() const;

    DomDocument& m_dom;
    PageContainer& m_container;
    litehtml::context& m_context;
    std::shared_ptr<litehtml::document> m_document;
    std::vector<Binding> m_bindings; // by node id
    litehtml::css m_styles;

    std::vector<std::uint32_t> m_restyle; // elements whose subtree is styled again at the next update
    std::vector<std::uint32_t> m_changedText; // text nodes whose words are new
    bool m_sheetsChanged = true;
    bool m_restyleAll = true;
    bool m_structureChanged = true;
    bool m_layoutChanged = true;
    // Whether the stylesheets hold selectors that depend on an element's siblings or its place among them.
    bool m_siblingSelectors = false;
    // The pseudo-classes the stylesheets test.
    std::set<std::string> m_pseudoClasses;
    std::size_t m_stylesSinceRenewal = 0;
    std::size_t m_fullStyles = 0;
    int m_width = -1;
    int m_height = -1;
    int m_contentHeight = 0;
    int m_contentWidth = 0;
    ScrollOffset m_view;
    std::size_t m_boxes = 0;
    std::size_t m_words = 0;
    bool m_truncated = false;
};

} // namespace os::browser
