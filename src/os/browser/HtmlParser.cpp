#include "os/browser/HtmlParser.h"

#include <gumbo.h>

#include <cctype>
#include <string>

#include "os/browser/DomDocument.h"
#include "os/browser/NestingLimiter.h"
#include "os/browser/ParseArena.h"

namespace os::browser {

namespace {

std::string TagName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    std::string name(original.data ? original.data : "", original.length);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.empty() ? "unknown" : name;
}

// A node of the output made into a tree node (with its attributes), or null for what the tree does not
// keep.
DomNode* MakeNode(DomDocument& document, const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node->v.element;
        DomNode* out = document.CreateElement(TagName(element));
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            out->SetAttribute(attribute->name, attribute->value);
        }
        return out;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        return document.CreateText(node->v.text.text);
    case GUMBO_NODE_COMMENT:
        return document.CreateComment(node->v.text.text);
    case GUMBO_NODE_DOCUMENT:
        return nullptr;
    }
    return nullptr;
}

// Makes tree nodes of `children` and everything below them, top down, into `parent` (null: they are handed
// to `top` instead). `depth` is the depth of `parent` in its tree; nodes that would lie deeper than the tree
// may go are attached to their ancestor at the deepest level allowed.
template <typename Top>
void ConvertChildren(DomDocument& document, const GumboVector& children, DomNode* parent, std::size_t depth, Top top)
{
    struct Pending {
        const GumboNode* node;
        DomNode* parent;
        std::size_t depth; // of `parent`
    };
    std::vector<Pending> stack;
    for (unsigned i = children.length; i-- > 0;)
        stack.push_back(Pending{static_cast<const GumboNode*>(children.data[i]), parent, depth});
    while (!stack.empty()) {
        Pending pending = stack.back();
        stack.pop_back();
        DomNode* node = MakeNode(document, pending.node);
        if (!node)
            continue;
        if (pending.parent)
            pending.parent->InsertBefore(node, nullptr);
        else
            top(node);
        if (pending.node->type != GUMBO_NODE_ELEMENT && pending.node->type != GUMBO_NODE_TEMPLATE)
            continue;
        // Children of a node at the deepest level go beside it, to its parent (or the top of the fragment).
        bool full = pending.depth + 1 >= DomNode::kMaximumDepth;
        DomNode* holder = full ? pending.parent : node;
        std::size_t holderDepth = full ? pending.depth : pending.depth + 1;
        const GumboVector& grandchildren = pending.node->v.element.children;
        for (unsigned i = grandchildren.length; i-- > 0;)
            stack.push_back(Pending{static_cast<const GumboNode*>(grandchildren.data[i]), holder, holderDepth});
    }
}

// Runs gumbo over sanitized text and hands its output to `use`.
template <typename Use>
void WithGumbo(std::string_view html, GumboTag context, ParseArena* kept, Use use)
{
    // Nesting deeper than the tree keeps is cut before the parser sees it (with room to spare for elements
    // the parser adds itself).
    std::string text = LimitNesting(HtmlParser::SanitizeUtf8(html), DomNode::kMaximumDepth + 64);
    ParseArena own;
    ParseArena& arena = kept ? *kept : own;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseArena::Allocate;
    options.deallocator = &ParseArena::Deallocate;
    options.userdata = &arena;
    options.max_errors = 0;
    options.fragment_context = context;
    GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
    if (!output)
        return;
    use(output);
    // Everything gumbo made came from the arena and goes with it; gumbo's own release would walk the output
    // tree recursively, which a deeply nested document must not make us do.
    arena.Reset();
}

} // namespace

std::string HtmlParser::SanitizeUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of plain ASCII (most of any page) are copied whole.
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) - 1u < 0x7Fu)
            ++run;
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            continue;
        }
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length > 1) {
            // Overlong forms, surrogates and values past U+10FFFF are not text.
            unsigned value = c & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k)
                value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            static constexpr unsigned kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = value >= kMinimum[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        }
        if (valid && c == 0)
            valid = false;
        if (!valid) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

void HtmlParser::ParseDocument(DomDocument& document, std::string_view html, ParseArena* arena)
{
    WithGumbo(html, GUMBO_TAG_LAST, arena, [&](GumboOutput* output) {
        ConvertChildren(document, output->document->v.document.children, document.Root(), 0, [](DomNode*) {});
    });
}

std::vector<DomNode*> HtmlParser::ParseFragment(DomDocument& document, std::string_view html, const std::string& context,
                                                std::size_t depth)
{
    std::vector<DomNode*> nodes;
    GumboTag tag = gumbo_tag_enum(context.c_str());
    // Contexts gumbo cannot take as such (unknown elements, the document's own structure) parse as a div's.
    if (tag == GUMBO_TAG_UNKNOWN || tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_LAST)
        tag = GUMBO_TAG_DIV;
    WithGumbo(html, tag, nullptr, [&](GumboOutput* output) {
        // A fragment comes back as the children of a synthetic html element.
        ConvertChildren(document, output->root->v.element.children, nullptr, depth,
                        [&](DomNode* node) { nodes.push_back(node); });
    });
    return nodes;
}

} // namespace os::browser
