#include "os/browser/HtmlParser.h"

#include <gumbo.h>

#include <cctype>
#include <string>

#include "os/browser/DomDocument.h"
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

DomNode* Convert(DomDocument& document, const GumboNode* node)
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
        for (unsigned i = 0; i < element.children.length; ++i) {
            if (DomNode* child = Convert(document, static_cast<const GumboNode*>(element.children.data[i])))
                out->InsertBefore(child, nullptr);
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

// Runs gumbo over sanitized text and hands its output to `use`.
template <typename Use>
void WithGumbo(std::string_view html, GumboTag context, ParseArena* kept, Use use)
{
    std::string text = HtmlParser::SanitizeUtf8(html);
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
    gumbo_destroy_output(&options, output);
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
        const GumboDocument& root = output->document->v.document;
        for (unsigned i = 0; i < root.children.length; ++i) {
            if (DomNode* child = Convert(document, static_cast<const GumboNode*>(root.children.data[i])))
                document.Root()->InsertBefore(child, nullptr);
        }
    });
}

std::vector<DomNode*> HtmlParser::ParseFragment(DomDocument& document, std::string_view html)
{
    std::vector<DomNode*> nodes;
    WithGumbo(html, GUMBO_TAG_DIV, nullptr, [&](GumboOutput* output) {
        // A fragment comes back as the children of a synthetic html element.
        const GumboNode* holder = output->root;
        const GumboVector& children = holder->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            if (DomNode* child = Convert(document, static_cast<const GumboNode*>(children.data[i])))
                nodes.push_back(child);
        }
    });
    return nodes;
}

} // namespace os::browser
