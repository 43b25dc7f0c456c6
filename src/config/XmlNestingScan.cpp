#include "config/XmlNestingScan.h"

#include <cstring>

namespace {

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.compare(at, prefix.size(), prefix) == 0;
}

// The position just after `terminator` at or after `from`, or the end of the text.
std::size_t After(std::string_view text, std::size_t from, std::string_view terminator)
{
    std::size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

// Element names start with a letter or '_'; the parser takes any byte from 0x7F up as a letter of a UTF-8 name.
bool StartsElementName(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x7F;
}

void Locate(std::string_view text, CXmlNestingScan::Result& result)
{
    result.row = 1;
    result.column = 1;
    for (std::size_t i = 0; i < result.offset; ++i) {
        if (text[i] == '\n') {
            ++result.row;
            result.column = 1;
        } else {
            ++result.column;
        }
    }
}

} // namespace

CXmlNestingScan::Result CXmlNestingScan::Scan(std::string_view text, std::size_t maxDepth)
{
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    Result result;
    std::size_t depth = 0;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::size_t start = at;
        if (StartsWith(text, at, "<!--")) {
            at = After(text, at + 4, "-->");
            continue;
        }
        if (StartsWith(text, at, "<![CDATA[")) {
            at = After(text, at + 9, "]]>");
            continue;
        }
        if (StartsWith(text, at, "</")) {
            if (depth > 0)
                --depth;
            at = After(text, at + 2, ">");
            continue;
        }
        if (at + 1 >= text.size() || !StartsElementName(static_cast<unsigned char>(text[at + 1]))) {
            // Declarations, "<!DOCTYPE ...>", "<?...>" and stray '<': the parser skips them to the first '>'.
            // Stopping there rather than at a later "?>" can only make the scan see more elements.
            at = After(text, at + 1, ">");
            continue;
        }
        // A start tag: up to its '>', passing over quoted attribute values.
        bool empty = false;
        std::size_t i = at + 1;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"' || c == '\'') {
                std::size_t close = text.find(c, i + 1);
                i = close == std::string_view::npos ? text.size() - 1 : close;
                continue;
            }
            if (c == '>') {
                empty = text[i - 1] == '/';
                break;
            }
        }
        at = i < text.size() ? i + 1 : text.size();
        if (empty)
            continue;
        ++depth;
        if (depth > maxDepth) {
            result.withinLimit = false;
            result.depth = depth;
            result.offset = start;
            Locate(text, result);
            return result;
        }
        if (depth > result.depth)
            result.depth = depth;
    }
    return result;
}
