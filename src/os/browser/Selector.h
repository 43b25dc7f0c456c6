// Selector: the simple CSS selectors page script gives querySelector: type, #id, .class, [attr],
// [attr=value] and the form states :checked, :disabled, :enabled and :focus in compounds, joined by
// descendant (blank) and child (>) combinators, in comma lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::browser {

class DomNode;

class Selector {
public:
    // Null for text outside that subset (script sees a SyntaxError).
    static std::optional<Selector> Parse(std::string_view text);
    // `focused`: the element :focus matches (null: none).
    bool Matches(const DomNode& element, const DomNode* focused = nullptr) const;

private:
    struct Compound {
        std::string tag; // empty or "*" for any
        std::vector<std::string> ids;
        std::vector<std::string> classes;
        std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
        std::vector<std::string> states; // pseudo-classes, by name
        char combinator = ' '; // how this compound relates to the one on its left
    };
    using Complex = std::vector<Compound>;

    // Compounds beyond this many in one selector make it unreadable (a SyntaxError).
    static constexpr std::size_t kMaximumCompounds = 64;

    static bool MatchesCompound(const Compound& compound, const DomNode& element, const DomNode* focused);
    // Whether compounds 0..index match with compound `index` at the ancestor `distance` steps above the
    // element being matched. `failed` remembers the (index, distance) pairs already found not to match,
    // so that descendant combinators never try the same ancestor twice for one compound.
    static bool MatchesFrom(const Complex& complex, std::size_t index, const DomNode& node, std::size_t distance,
                            const DomNode* focused, std::vector<std::vector<bool>>& failed);

    std::vector<Complex> m_alternatives;
};

} // namespace os::browser
