/*
 * Keeps one litehtml box for each element and a list of word pieces for each text node, indexed by
 * node id in m_bindings. Each DOM callback mirrors its change into the box tree at once, even for
 * detached subtrees, and for attached ones records what must be redone: flags for sheets, full
 * restyle, structure and layout, plus ids of elements to restyle and of text whose words are new.
 * Update consumes these in a fixed order: renew the litehtml document and rebuild the sheets when
 * needed, restyle the outermost marked elements, style the new words, then init, render and clamp
 * the view's scroll. Draw, BorderBox, Placement and ElementAt read that result in client
 * coordinates. Boxes and words are capped, and whatever goes past the caps is flagged as
 * truncation.
 */
#include "os/browser/LayoutTree.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "os/browser/CssNormalizer.h"
#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/ElementBox.h"
#include "os/browser/PageContainer.h"
#include "os/browser/TextPiece.h"

namespace os::browser {

namespace {

// After this many parts styled again, the litehtml document the boxes belong to is made anew: it keeps a
// record of every table box it styled and of every media list it parsed, which would otherwise grow for as
// long as a page restyles itself.
constexpr std::size_t kStylesPerDocument = 100000;

// Elements whose text is not laid out as words: their content is data (scripts, stylesheets) or is drawn by
// the element itself (a text area's, or an option's by its select).
bool RawTextParent(const std::string& tag)
{
    return tag == "script" || tag == "style" || tag == "title" || tag == "template" || tag == "textarea" ||
           tag == "noscript" || tag == "option";
}

// A style element, or a link whose rel contains "stylesheet" in any letter case as a substring, so
// "alternate stylesheet" counts too; non-elements never do.
bool IsStyleSheetElement(const DomNode& node)
{
    if (!node.IsElement())
        return false;
    if (node.Tag() == "style")
        return true;
    if (node.Tag() != "link")
        return false;
    const std::string* rel = node.GetAttribute("rel");
    if (!rel)
        return false;
    // Each byte goes through unsigned char so that std::tolower gets a valid argument for bytes
    // above 127.
    std::string lower = *rel;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("stylesheet") != std::string::npos;
}

// Whether a selector looks at an element's siblings or its place among them.
bool DependsOnSiblings(const litehtml::css_selector& selector)
{
    // Walks from the rightmost compound leftwards through m_left; a combinator only joins two
    // parts when a left part exists, so the check needs one.
    for (const litehtml::css_selector* s = &selector; s; s = s->m_left.get()) {
        if (s->m_left && (s->m_combinator == litehtml::combinator_adjacent_sibling ||
                          s->m_combinator == litehtml::combinator_general_sibling))
            return true;
        for (const auto& attribute : s->m_right.m_attrs) {
            if (attribute.condition != litehtml::select_pseudo_class)
                continue;
            const std::string& name = attribute.val;
            // The prefix tests catch first-*, last-*, nth-* and only-* in all their forms. A :not
            // counts whatever it holds, and :empty depends on children, which an insertion or
            // removal under the same parent changes.
            if (name.rfind("first", 0) == 0 || name.rfind("last", 0) == 0 || name.rfind("nth", 0) == 0 ||
                name.rfind("only", 0) == 0 || name.rfind("not", 0) == 0 || name == "empty")
                return true;
        }
    }
    return false;
}

// Adds the names of the pseudo-classes a selector tests (also inside :not(...)) to `names`.
void CollectPseudoClasses(const litehtml::css_selector& selector, std::set<std::string>& names)
{
    for (const litehtml::css_selector* s = &selector; s; s = s->m_left.get()) {
        for (const auto& attribute : s->m_right.m_attrs) {
            if (attribute.condition != litehtml::select_pseudo_class)
                continue;
            const std::string& text = attribute.val;
            // Keeps the name before any "(" and then adds the name after each ":" inside. For
            // "not(:hover)", the find('(') at 3 gives "not", and the colon at 4 scans "hover" up
            // to 10, which adds "hover".
            names.insert(text.substr(0, text.find('(')));
            for (std::size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
                std::size_t end = colon + 1;
                while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
                    ++end;
                names.insert(text.substr(colon + 1, end - colon - 1));
            }
        }
    }
}

// Pre-order depth-first walk on an explicit stack, so deep trees do not recurse. Children are
// pushed in reverse so they pop in document order. The children of a non-element are never
// visited.
template <typename Visit>
void ForEachElement(const DomNode& top, Visit visit)
{
    std::vector<const DomNode*> stack{&top};
    while (!stack.empty()) {
        const DomNode* node = stack.back();
        stack.pop_back();
        if (!node->IsElement())
            continue;
        visit(*node);
        for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
            stack.push_back(*it);
    }
}

} // namespace

LayoutTree::LayoutTree(DomDocument& document, PageContainer& container, litehtml::context& context)
    : m_dom(document), m_container(container), m_context(context),
      m_document(std::make_shared<litehtml::document>(&container, &context))
{
    // From here on, every DOM change reaches this tree through the observer callbacks below.
    m_dom.SetObserver(this);
}

LayoutTree::~LayoutTree()
{
    // Unregistered before the bindings go, so no callback can reach the tree while its boxes are
    // being freed.
    m_dom.SetObserver(nullptr);
    // Boxes refer to their parents weakly and to their children strongly; dropping every binding frees them.
    m_bindings.clear();
}

LayoutTree::Binding* LayoutTree::Find(const DomNode& node)
{
    // Node ids index m_bindings directly; an id past its end has never been created here and has
    // no binding.
    return node.Id() < m_bindings.size() ? &m_bindings[node.Id()] : nullptr;
}

const LayoutTree::Binding* LayoutTree::Find(const DomNode& node) const
{
    return node.Id() < m_bindings.size() ? &m_bindings[node.Id()] : nullptr;
}

PageBox* LayoutTree::BoxOf(const DomNode& node) const
{
    const Binding* binding = Find(node);
    return binding && binding->box ? dynamic_cast<PageBox*>(binding->box.get()) : nullptr;
}

litehtml::element* LayoutTree::Root() const
{
    DomNode* html = m_dom.DocumentElement();
    const Binding* binding = html ? Find(*html) : nullptr;
    return binding ? binding->box.get() : nullptr;
}

std::vector<std::shared_ptr<litehtml::element>> LayoutTree::PiecesOf(const DomNode& node) const
{
    const Binding* binding = Find(node);
    if (!binding)
        return {};
    if (binding->box)
        return {binding->box};
    // An element stands for its box alone, and a text node for its words. The words are empty when
    // the parent shows no text or the word budget ran out; an element past the box cap stands for
    // nothing.
    return binding->words;
}

const litehtml::element* LayoutTree::NextPiece(const DomNode& node) const
{
    const DomNode* parent = node.Parent();
    if (!parent)
        return nullptr;
    const auto& siblings = parent->Children();
    // Parsing and most script append: the last child has nothing after it (and finding it among thousands
    // of siblings would cost more than the rest).
    if (!siblings.empty() && siblings.back() == &node)
        return nullptr;
    auto it = std::find(siblings.begin(), siblings.end(), &node);
    // Siblings with no pieces (comments, text in raw-text parents, elements past the cap) are
    // passed over. The first piece of the next sibling that has one is the insertion point, and
    // null means append.
    for (++it; it < siblings.end(); ++it) {
        const Binding* binding = Find(**it);
        if (binding && binding->box)
            return binding->box.get();
        if (binding && !binding->words.empty())
            return binding->words.front().get();
    }
    return nullptr;
}

bool LayoutTree::ShowsText(const DomNode& parent) const
{
    return parent.IsElement() && !RawTextParent(parent.Tag());
}

bool LayoutTree::Attached(const DomNode& node) const
{
    return m_dom.Attached(&node);
}

void LayoutTree::Created(DomNode& node)
{
    if (node.Id() >= m_bindings.size())
        m_bindings.resize(node.Id() + 1);
    Binding& binding = m_bindings[node.Id()];
    // The slot is emptied whatever it held before, so nothing from an earlier node with this id
    // survives.
    binding = Binding{};
    if (!node.IsElement())
        return;
    // Past the cap the element gets no box. BoxOf then returns null for it as a parent, so nothing
    // beneath it is laid out either.
    if (m_boxes >= kMaximumBoxes) {
        m_truncated = true;
        return;
    }
    ++m_boxes;
    // litehtml's own factory is tried first. When what it makes is not a PageBox, MakeElementBox's
    // box replaces it with the tag name set, so every bound box is a PageBox.
    binding.box = m_document->create_element(node.Tag().c_str(), litehtml::string_map());
    if (!binding.box || !dynamic_cast<PageBox*>(binding.box.get())) {
        binding.box = MakeElementBox(node.Tag(), m_document);
        binding.box->set_tagName(node.Tag().c_str());
    }
    // The back link lets ElementAt map a hit box to its node.
    dynamic_cast<PageBox*>(binding.box.get())->Bind(&node);
}

void LayoutTree::Inserted(DomNode& parent, DomNode& child)
{
    // Only the document element itself changes the layout at this level: it brings a new root box,
    // so everything is redone. Other document children (doctype, comments) are ignored.
    if (parent.GetKind() == DomNode::Kind::Document) {
        if (&child == m_dom.DocumentElement()) {
            m_restyleAll = true;
            m_sheetsChanged = true;
            m_structureChanged = true;
            m_layoutChanged = true;
        }
        return;
    }
    PageBox* parentBox = BoxOf(parent);
    Binding* binding = Find(child);
    if (!parentBox || !binding)
        return;
    // Words are built at insertion, and only under a parent that shows text.
    if (child.GetKind() == DomNode::Kind::Text && ShowsText(parent))
        binding->words = Words(child.Data());
    auto pieces = PiecesOf(child);
    // Pieces are linked even under a detached parent, so a subtree built off the document arrives
    // whole when attached. The flags below are set only once the parent is attached.
    if (!pieces.empty())
        parentBox->InsertChildren(NextPiece(child), pieces);
    if (!Attached(parent))
        return;
    m_layoutChanged = true;
    m_structureChanged = true;
    if (child.IsElement()) {
        // Restyling the new element brings its subtree along; the scan catches any style or link
        // elements it carries.
        MarkStyle(child);
        NoteSubtree(child);
    } else if (child.GetKind() == DomNode::Kind::Text) {
        m_changedText.push_back(child.Id());
        if (parent.Tag() == "style")
            m_sheetsChanged = true;
    }
    // With selectors that look at siblings, a new child can change how its siblings and the parent
    // (:empty) match, so the parent's whole subtree is restyled.
    if (m_siblingSelectors)
        MarkStyle(parent);
}

void LayoutTree::Removed(DomNode& parent, DomNode& child)
{
    if (parent.GetKind() == DomNode::Kind::Document) {
        // Any child taken from the document forces a full restyle. When it was the document
        // element, Root is null and Update returns early.
        m_restyleAll = true;
        m_layoutChanged = true;
        return;
    }
    PageBox* parentBox = BoxOf(parent);
    Binding* binding = Find(child);
    if (parentBox && binding)
        parentBox->RemoveChildren(PiecesOf(child));
    // The words are dropped and their count given back even when the node is only being moved;
    // Inserted builds them anew under the new parent.
    if (binding)
        DropWords(*binding);
    if (!Attached(parent))
        return;
    m_layoutChanged = true;
    m_structureChanged = true;
    if (child.IsElement())
        NoteSubtree(child);
    else if (child.GetKind() == DomNode::Kind::Text && parent.Tag() == "style")
        m_sheetsChanged = true;
    if (m_siblingSelectors)
        MarkStyle(parent);
}

void LayoutTree::AttributeChanged(DomNode& element, const std::string& name)
{
    Binding* binding = Find(element);
    if (!binding || !binding->box)
        return;
    // Attributes are mirrored even on detached elements, so the box is current whenever the
    // element is attached.
    if (const std::string* value = element.GetAttribute(name))
        binding->box->set_attr(name.c_str(), value->c_str());
    else
        dynamic_cast<PageBox*>(binding->box.get())->RemoveAttribute(name);
    if (!Attached(element))
        return;
    // Any attribute of a style or link element (href, rel, media) may change which sheets apply,
    // so the sheets are rebuilt.
    if (element.Tag() == "style" || element.Tag() == "link")
        m_sheetsChanged = true;
    m_layoutChanged = true;
    MarkStyle(element);
    // An attribute can change how a sibling combinator matches a later sibling, so the parent's
    // subtree is restyled.
    if (m_siblingSelectors && element.Parent())
        MarkStyle(*element.Parent());
}

void LayoutTree::DataChanged(DomNode& node)
{
    DomNode* parent = node.Parent();
    Binding* binding = Find(node);
    if (!parent || !binding || node.GetKind() != DomNode::Kind::Text)
        return;
    // The words are replaced whole: the old ones are unlinked and counted back, and the new ones
    // go in at the same place, before the next sibling's first piece.
    if (PageBox* parentBox = BoxOf(*parent); parentBox && ShowsText(*parent)) {
        parentBox->RemoveChildren(binding->words);
        DropWords(*binding);
        binding->words = Words(node.Data());
        parentBox->InsertChildren(NextPiece(node), binding->words);
    }
    if (!Attached(*parent))
        return;
    m_layoutChanged = true;
    m_changedText.push_back(node.Id());
    if (parent->Tag() == "style")
        m_sheetsChanged = true;
}

void LayoutTree::Freed(DomNode& node)
{
    Binding* binding = Find(node);
    if (!binding)
        return;
    if (PageBox* box = BoxOf(node)) {
        // Unbinding keeps the box, which may still be shared, from pointing at a freed node; the
        // box count is given back.
        box->Bind(nullptr);
        --m_boxes;
    }
    DropWords(*binding);
    *binding = Binding{};
}

std::vector<std::shared_ptr<litehtml::element>> LayoutTree::Words(const std::string& text)
{
    // The room left in the word budget; min keeps the subtraction from wrapping. SplitText gets
    // this as its limit. With m_words at 299,990, room is 10: if a text yields exactly 10 pieces,
    // it is taken as cut and truncation is flagged.
    std::size_t room = kMaximumWords - std::min(m_words, kMaximumWords);
    auto words = SplitText(text, m_document, room);
    if (words.size() == room && !text.empty())
        m_truncated = true;
    m_words += words.size();
    return words;
}

void LayoutTree::DropWords(Binding& binding)
{
    // min keeps the count from wrapping below zero.
    m_words -= std::min(m_words, binding.words.size());
    binding.words.clear();
}

void LayoutTree::StyleSheetsChanged()
{
    m_sheetsChanged = true;
    m_layoutChanged = true;
}

bool LayoutTree::SetPseudoClass(DomNode& element, const char* name, bool on)
{
    Binding* binding = Find(element);
    // False when the box's state did not change, or when the element is detached or no stylesheet
    // tests this pseudo-class. Only then can a restyle be skipped.
    if (!binding || !binding->box || !binding->box->set_pseudo_class(name, on))
        return false;
    if (!Attached(element) || !m_pseudoClasses.count(name))
        return false;
    FormStateChanged(element);
    return true;
}

void LayoutTree::FormStateChanged(DomNode& element)
{
    if (!Attached(element))
        return;
    m_layoutChanged = true;
    MarkStyle(element);
    if (m_siblingSelectors && element.Parent())
        MarkStyle(*element.Parent());
}

void LayoutTree::MarkStyle(DomNode& node)
{
    // Until the whole page is styled again, nothing needs marking (a document being built marks nothing).
    if (node.IsElement() && !m_restyleAll)
        m_restyle.push_back(node.Id());
}

void LayoutTree::NoteSubtree(const DomNode& subtree)
{
    ForEachElement(subtree, [&](const DomNode& element) {
        if (IsStyleSheetElement(element))
            m_sheetsChanged = true;
    });
}

void LayoutTree::BuildStyleSheets()
{
    // Rebuilt from scratch, walking the document in order so the sheets parse in document order,
    // which the cascade depends on.
    m_styles.clear();
    DomNode* html = m_dom.DocumentElement();
    if (html) {
        ForEachElement(*html, [&](const DomNode& element) {
            if (!IsStyleSheetElement(element))
                return;
            std::string text;
            std::string base;
            if (element.Tag() == "style") {
                text = NormalizeCssStyleSheet(element.TextContent());
            } else {
                const std::string* href = element.GetAttribute("href");
                if (!href || href->empty())
                    return;
                // The container fills in the linked sheet's text and its base; a link with an
                // empty or missing href adds nothing.
                m_container.import_css(text, *href, base);
            }
            litehtml::media_query_list::ptr media;
            if (const std::string* query = element.GetAttribute("media"); query && !query->empty())
                media = litehtml::media_query_list::create_from_string(NormalizeCssMediaQuery(*query), m_document);
            if (!text.empty())
                m_styles.parse_stylesheet(text.c_str(), base.c_str(), m_document, media);
        });
    }
    m_styles.sort_selectors();
    m_siblingSelectors = false;
    m_pseudoClasses.clear();
    // After sorting, every selector is scanned, so the sibling flag and the pseudo-class set
    // describe exactly the current sheets.
    for (const auto& selector : m_styles.selectors()) {
        m_siblingSelectors = m_siblingSelectors || DependsOnSiblings(*selector);
        CollectPseudoClasses(*selector, m_pseudoClasses);
    }
    ApplyMedia();
}

bool LayoutTree::ApplyMedia()
{
    litehtml::media_features features;
    m_container.get_media_features(features);
    bool changed = false;
    for (const auto& selector : m_styles.selectors()) {
        // Each selector's query is evaluated against the container's current features. Any query
        // whose result flips reports a change.
        if (selector->m_media_query && selector->m_media_query->apply_media_features(features))
            changed = true;
    }
    // The document records the view's features (its viewport units convert with them); every query it
    // knows is up to date now, so it finds nothing changed.
    m_document->media_changed();
    return changed;
}

void LayoutTree::RenewDocument()
{
    // Called before BuildStyleSheets in Update, so the media lists parse against the new document.
    // Every box and word is moved over, and the restyle counter starts again.
    m_document = std::make_shared<litehtml::document>(&m_container, &m_context);
    for (Binding& binding : m_bindings) {
        if (auto* box = binding.box ? dynamic_cast<PageBox*>(binding.box.get()) : nullptr)
            box->MoveToDocument(m_document);
        for (const auto& word : binding.words)
            MovePieceToDocument(*word, m_document);
    }
    m_stylesSinceRenewal = 0;
}

void LayoutTree::Restyle(litehtml::element& top)
{
    std::vector<litehtml::element*> stack{&top};
    while (!stack.empty()) {
        litehtml::element* element = stack.back();
        stack.pop_back();
        // The first pass resets the style of every PageBox under top and counts each toward
        // renewal; words keep theirs.
        if (auto* box = dynamic_cast<PageBox*>(element)) {
            box->ResetStyle();
            ++m_stylesSinceRenewal;
        }
        for (std::size_t i = 0; i < element->get_children_count(); ++i)
            stack.push_back(element->get_child(static_cast<int>(i)).get());
    }
    // The root element is what :root selects.
    if (!top.parent())
        top.set_pseudo_class("root", true);
    // The order a fresh document is styled in: the defaults, what attributes say, the page's stylesheets,
    // then the style attribute and everything computed from all of it.
    top.apply_stylesheet(m_context.master_css());
    top.parse_attributes();
    top.apply_stylesheet(m_styles);
    top.parse_styles();
}

void LayoutTree::Update(int width, int height)
{
    litehtml::element* root = Root();
    if (!root)
        return;
    // The container gets the view size on every call, before anything is measured.
    m_container.SetViewSize(width, height);
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_layoutChanged = true;
        // A new size always means a new layout, but restyling everything is needed only when a
        // media query flipped or the container reports viewport units.
        if (ApplyMedia() || m_container.ViewportUnits())
            m_restyleAll = true;
    }
    // Renewal happens only on the full path, so the counter passing its bound forces one.
    if (m_sheetsChanged || m_stylesSinceRenewal > kStylesPerDocument) {
        m_restyleAll = true;
    }
    // Full path: new document, rebuilt sheets, root restyled. The marks and text list are cleared
    // because the root restyle covers them.
    if (m_restyleAll) {
        RenewDocument();
        BuildStyleSheets();
        m_sheetsChanged = false;
        Restyle(*root);
        ++m_fullStyles;
        m_restyleAll = false;
        m_restyle.clear();
        m_changedText.clear();
        m_structureChanged = true;
        m_layoutChanged = true;
    }
    if (!m_restyle.empty()) {
        // Only the outermost marked elements are styled again; what lies within them comes along.
        std::vector<DomNode*> marked;
        for (std::uint32_t id : m_restyle) {
            DomNode* node = m_dom.Node(id);
            if (node && node->IsElement() && Attached(*node))
                marked.push_back(node);
        }
        // Sorted by pointer so binary_search can find ancestors, and duplicates from repeated
        // marks go. With a div and a span inside it both marked, the span finds the div among its
        // ancestors and only the div is restyled.
        std::sort(marked.begin(), marked.end());
        marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
        for (DomNode* node : marked) {
            bool inner = false;
            for (DomNode* up = node->Parent(); up && !inner; up = up->Parent())
                inner = std::binary_search(marked.begin(), marked.end(), up);
            const Binding* binding = Find(*node);
            if (!inner && binding && binding->box)
                Restyle(*binding->box);
        }
        m_restyle.clear();
    }
    // The new words take their styles from their parent. Nodes that are gone, parentless or
    // detached are skipped.
    for (std::uint32_t id : m_changedText) {
        DomNode* node = m_dom.Node(id);
        const Binding* binding = node ? Find(*node) : nullptr;
        if (!binding || !node->Parent() || !Attached(*node))
            continue;
        for (const auto& word : binding->words)
            word->parse_styles();
    }
    m_changedText.clear();
    if (m_structureChanged) {
        root->init();
        m_structureChanged = false;
    }
    if (!m_layoutChanged)
        return;
    m_layoutChanged = false;
    // Render at the view's width, then the positioned boxes, then measure the document. The scroll
    // is clamped into the new range: with content 3000 high and a view 800 high, the range is
    // 2200, and a scroll of 2500 becomes 2200.
    root->render(0, 0, width);
    if (root->fetch_positioned())
        root->render_positioned();
    litehtml::size size;
    root->calc_document_size(size);
    m_container.LaidOut();
    m_contentHeight = size.height;
    m_contentWidth = size.width;
    ScrollOffset range = ViewRange();
    m_view = {std::min(m_view.x, range.x), std::min(m_view.y, range.y)};
}

ScrollOffset LayoutTree::ViewRange() const
{
    // m_width stays -1 until the first Update, so there is no range before any layout.
    if (m_width < 0)
        return {};
    return {std::max(0, m_contentWidth - m_width), std::max(0, m_contentHeight - m_height)};
}

bool LayoutTree::ScrollView(double x, double y)
{
    ScrollOffset range = ViewRange();
    // Each axis is clamped to its own range; an unchanged result reports no move.
    ScrollOffset wanted{ScrollBox::Clamp(x, range.x), ScrollBox::Clamp(y, range.y)};
    if (wanted == m_view)
        return false;
    m_view = wanted;
    return true;
}

void LayoutTree::Draw(cairo_t* cr, int x, int y, int width, int height)
{
    litehtml::element* root = Root();
    if (!root || m_width < 0)
        return;
    litehtml::position clip(0, 0, width, height);
    auto hdc = reinterpret_cast<litehtml::uint_ptr>(cr);
    // The page is drawn shifted up and left by the scroll, then its stacking contexts over it,
    // both clipped to (0, 0, width, height).
    root->draw(hdc, x - m_view.x, y - m_view.y, &clip);
    root->draw_stacking_context(hdc, x - m_view.x, y - m_view.y, &clip, true);
    // The view's own bars, over everything on the page.
    ScrollOffset range = ViewRange();
    int bar = ScrollBox::kBarWidth;
    // A bar is painted only when the view is wider (or taller) than the bar. When both bars show,
    // each is shortened by the bar width so they do not overlap in the corner.
    if (range.y > 0 && width > bar)
        ScrollBox::PaintBar(cr, litehtml::position(x + width - bar, y, bar, height - (range.x > 0 ? bar : 0)), height,
                            m_contentHeight, m_view.y, true);
    if (range.x > 0 && height > bar)
        ScrollBox::PaintBar(cr, litehtml::position(x, y + height - bar, width - (range.y > 0 ? bar : 0), bar), width,
                            m_contentWidth, m_view.x, false);
}

bool LayoutTree::BorderBox(const DomNode& element, litehtml::position& box) const
{
    const Binding* binding = Find(element);
    if (!binding || !binding->box || !m_dom.Attached(&element) || m_width < 0)
        return false;
    const litehtml::element::ptr& e = binding->box;
    // The content box is grown outward by padding and border on each side. With content x 100,
    // padding-left 8 and border-left 2, x becomes 90; a width of 200 with 8+8 padding and 2+2
    // border becomes 220.
    litehtml::position content = Placement(*e);
    box.x = content.x - e->padding_left() - e->border_left();
    box.y = content.y - e->padding_top() - e->border_top();
    box.width = content.width + e->padding_left() + e->padding_right() + e->border_left() + e->border_right();
    box.height = content.height + e->padding_top() + e->padding_bottom() + e->border_top() + e->border_bottom();
    return true;
}

litehtml::position LayoutTree::Placement(const litehtml::element& box) const
{
    litehtml::position placement = ScrollBox::Placement(box);
    // Fixed boxes stay where they are on the view.
    for (const litehtml::element* e = &box; e; e = e->parent().get()) {
        if (e->get_element_position() == litehtml::element_position_fixed)
            return placement;
    }
    placement.x -= m_view.x;
    placement.y -= m_view.y;
    return placement;
}

litehtml::element* LayoutTree::Box(const DomNode& element) const
{
    const Binding* binding = Find(element);
    return binding ? binding->box.get() : nullptr;
}

DomNode* LayoutTree::ElementAt(int x, int y) const
{
    litehtml::element* root = Root();
    if (!root || m_width < 0)
        return nullptr;
    // The point is moved into document coordinates by adding the scroll, and the client point is
    // passed as well. The walk goes up from the hit to the nearest box bound to an attached node,
    // so words and unbound boxes yield their element.
    litehtml::element::ptr hit = root->get_element_by_point(x + m_view.x, y + m_view.y, x, y);
    for (litehtml::element::ptr e = hit; e; e = e->parent()) {
        auto* box = dynamic_cast<PageBox*>(e.get());
        DomNode* node = box ? box->Node() : nullptr;
        if (node && m_dom.Attached(node))
            return node;
    }
    return nullptr;
}

} // namespace os::browser
