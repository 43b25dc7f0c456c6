/*
 * Rewrites a CSS declaration block so litehtml reads it the way a browser would.
 * PrepareDeclarations splits the block on ';' and passes each declaration through QuoteUrls. When
 * the declaration is a `background` shorthand, it also appends the longhands that Longhands
 * builds. Longhands splits the value into comma-separated layers, and ReadLayer sorts each layer's
 * words into image, position, size and repeat; only the last layer may give a colour. Join fills
 * in the CSS initial value for any part a layer leaves out. A word that no layer part accepts
 * makes the whole shorthand unreadable, and then only the original declaration is kept.
 */
#include "os/browser/CssDeclarations.h"

#include <cctype>
#include <optional>
#include <vector>

#include "os/browser/CssColor.h"
#include "os/browser/CssValueText.h"

namespace os::browser {

namespace {

// True when the word matches one of the keywords, ignoring case; an empty keyword list gives
// false.
bool IsAnyOf(std::string_view word, std::initializer_list<const char*> keywords)
{
    for (const char* keyword : keywords) {
        if (EqualsIgnoringCase(word, keyword))
            return true;
    }
    return false;
}

// Quotes the URL of every url() whose text holds a ';'.
std::string QuoteUrls(std::string_view value)
{
    std::string out;
    std::size_t i = 0;
    // Each round copies the text up to the next url( and then handles that url( in one of two
    // ways. It is left as it is when no ')' follows, when it is already quoted, or when it holds
    // no ';'. Otherwise its trimmed contents are written in double quotes: url(data:x;y) becomes
    // url("data:x;y").
    while (i < value.size()) {
        std::size_t at = i;
        // Searches from i for the next case-insensitive "url("; when none is left, the rest of the
        // text is copied unchanged.
        while (at + 4 <= value.size() && !EqualsIgnoringCase(value.substr(at, 4), "url("))
            ++at;
        if (at + 4 > value.size()) {
            out.append(value.substr(i));
            break;
        }
        std::size_t open = at + 4;
        std::size_t close = value.find(')', open);
        std::string_view inside = close == std::string_view::npos ? std::string_view() : TrimCss(value.substr(open, close - open));
        bool quoted = !inside.empty() && (inside.front() == '"' || inside.front() == '\'');
        if (close == std::string_view::npos || quoted || inside.find(';') == std::string_view::npos) {
            // Copying only up to the opening parenthesis and resuming there lets the search go on
            // past this url(, whose contents are then copied as plain text.
            out.append(value.substr(i, open - i));
            i = open;
            continue;
        }
        out.append(value.substr(i, open - i));
        out += '"';
        for (char c : inside) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += "\")";
        i = close + 1;
    }
    return out;
}

// One comma-separated background layer. An empty vector means that part was not given, and
// Longhands then writes its initial value.
struct Layer {
    std::string image = "none";
    std::vector<std::string_view> position;
    std::vector<std::string_view> size;
    std::vector<std::string_view> repeat;
};

// Image words are "none", url() and any function whose name contains "gradient", so repeating and
// prefixed gradients count too.
bool IsImage(std::string_view word)
{
    if (EqualsIgnoringCase(word, "none"))
        return true;
    auto function = ParseCssFunction(word);
    return function && (function->name == "url" || function->name.find("gradient") != std::string::npos);
}

bool IsLengthOrKeyword(std::string_view word, std::initializer_list<const char*> keywords)
{
    return IsAnyOf(word, keywords) || ParseCssLength(word, CssLengthBase{});
}

// The words of a layer, with '/' standing on its own ("center/cover" is three words).
std::vector<std::string_view> LayerWords(std::string_view layer)
{
    std::vector<std::string_view> words;
    for (std::string_view word : SplitCssWords(layer)) {
        auto parts = SplitCssList(word, '/');
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                words.push_back("/");
            if (!parts[i].empty())
                words.push_back(parts[i]);
        }
    }
    return words;
}

// Reads a layer's words in any order, for example "url(a.png) center/cover no-repeat red". The
// layer is rejected by a second image, a third repeat word, a fifth position word or an unknown
// word. A colour is also rejected when it appears outside the last layer or when a colour was
// already taken. Attachment and box keywords are accepted and dropped.
std::optional<Layer> ReadLayer(std::string_view text, bool last, std::string& color)
{
    Layer layer;
    bool image = false, afterSlash = false;
    for (std::string_view word : LayerWords(text)) {
        if (word == "/") {
            // A '/' must follow at least one position word and cannot directly follow another '/'.
            if (layer.position.empty() || afterSlash)
                return std::nullopt;
            afterSlash = true;
            continue;
        }
        // After a '/', up to two sizes are taken. If a word cannot be a size while none has been
        // read yet, the layer is rejected; otherwise the size part ends and the word is read
        // normally.
        if (afterSlash && layer.size.size() < 2 && IsLengthOrKeyword(word, {"auto", "cover", "contain"})) {
            layer.size.push_back(word);
            continue;
        }
        if (afterSlash && layer.size.empty())
            return std::nullopt;
        afterSlash = false;
        if (IsImage(word) && !image) {
            image = true;
            layer.image = std::string(word);
        } else if (IsAnyOf(word, {"repeat", "no-repeat", "repeat-x", "repeat-y", "space", "round"}) &&
                   layer.repeat.size() < 2) {
            layer.repeat.push_back(word);
        } else if (IsAnyOf(word, {"scroll", "fixed", "local", "border-box", "padding-box", "content-box", "text"})) {
            continue;
        } else if (IsLengthOrKeyword(word, {"left", "right", "top", "bottom", "center"}) && layer.position.size() < 4) {
            layer.position.push_back(word);
        } else if (last && color.empty() && ParseCssColor(word)) {
            color = std::string(word);
        } else {
            return std::nullopt;
        }
    }
    return layer;
}

// Joins the words with single spaces, or returns the fallback when the part was not given.
std::string Join(const std::vector<std::string_view>& words, const char* fallback)
{
    if (words.empty())
        return fallback;
    std::string out;
    for (std::string_view word : words) {
        if (!out.empty())
            out += ' ';
        out.append(word);
    }
    return out;
}

// The longhands a background shorthand stands for, or nothing when it cannot be read.
std::optional<std::string> Longhands(std::string_view value)
{
    std::string_view important;
    // A trailing !important is cut off here and then copied onto every longhand.
    if (std::size_t bang = value.rfind('!'); bang != std::string_view::npos &&
                                             EqualsIgnoringCase(TrimCss(value.substr(bang + 1)), "important")) {
        important = " !important";
        value = TrimCss(value.substr(0, bang));
    }
    auto parts = SplitCssList(value);
    if (parts.empty())
        return std::nullopt;
    std::string color;
    std::string images, positions, sizes, repeats;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto layer = ReadLayer(parts[i], i + 1 == parts.size(), color);
        if (!layer)
            return std::nullopt;
        // Each longhand lists one entry per layer in layer order, which keeps the lists aligned:
        // "url(a), url(b) top" gives the positions "0% 0%, top".
        const char* separator = i ? ", " : "";
        images += separator + layer->image;
        positions += separator + Join(layer->position, "0% 0%");
        sizes += separator + Join(layer->size, "auto");
        repeats += separator + Join(layer->repeat, "repeat");
    }
    std::string out;
    auto add = [&](const char* name, const std::string& text) {
        // Each longhand starts with "; " because it is appended directly after the shorthand
        // declaration.
        out += "; ";
        out += name;
        out += ": ";
        out += text;
        out.append(important);
    };
    add("background-image", images);
    add("background-position", positions);
    add("background-size", sizes);
    add("background-repeat", repeats);
    add("background-color", color.empty() ? "transparent" : color);
    return out;
}

} // namespace

std::string PrepareDeclarations(std::string_view declarations)
{
    std::string out;
    out.reserve(declarations.size());
    bool first = true;
    // Empty declarations are dropped, and the rest are rejoined with "; ".
    for (std::string_view declaration : SplitCssList(declarations, ';')) {
        if (declaration.empty())
            continue;
        if (!first)
            out += "; ";
        first = false;
        std::string quoted = QuoteUrls(declaration);
        out += quoted;
        std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos || !EqualsIgnoringCase(TrimCss(declaration.substr(0, colon)), "background"))
            continue;
        // The value is read from the quoted text, so the longhands carry the quoted URLs as well.
        std::string_view value = std::string_view(quoted).substr(quoted.find(':') + 1);
        if (auto longhands = Longhands(TrimCss(value)))
            out += *longhands;
    }
    return out;
}

} // namespace os::browser
