/*
 * Parses a small subset of CSS selectors into comma-separated alternatives, each a left-to-right
 * list of compounds, and tests elements against them. Parse scans the text one character at a time
 * and fills one Compound. It closes that compound at a blank, a '>', a ',' or the end, and stores
 * on the next compound the combinator read before it. Matches tests each alternative's rightmost
 * compound at the element. MatchesFrom then walks up through parents for the compounds further
 * left. A table of failed (compound, distance) pairs, one per alternative, keeps any pair from
 * being tested twice.
 */
#include "os/browser/Selector.h"

#include <cctype>

#include "os/browser/DomNode.h"
#include "os/browser/FormControls.h"

namespace os::browser {

namespace {

// Letters, digits, '-', '_' and every byte of 0x80 or above count as name characters, so names in
// multi-byte UTF-8 are read whole.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Advances `i` past a run of name characters and returns the run. When `i` is not on one, it
// returns an empty string and leaves `i` where it was. Name readers reject that, but an unquoted
// attribute value may be empty, so "[a=]" tests for an attribute equal to "".
std::string ReadName(std::string_view text, std::size_t& i)
{
    std::size_t start = i;
    while (i < text.size() && IsNameChar(text[i]))
        ++i;
    return std::string(text.substr(start, i - start));
}

// The pseudo-classes a selector may test: the state of form controls and the focus.
bool KnownState(const std::string& name)
{
    return name == "checked" || name == "disabled" || name == "enabled" || name == "focus";
}

// :focus is a test of identity with `focused`. :checked holds for a selected option or a checked
// checkbox or radio, and for nothing else. :disabled and :enabled hold only on controls, fieldset,
// option and optgroup, where each is the other's negation, so a div matches neither.
bool InState(const DomNode& element, const std::string& name, const DomNode* focused)
{
    if (name == "focus")
        return &element == focused;
    FormControls::Kind kind = FormControls::KindOf(element);
    if (name == "checked") {
        if (element.Tag() == "option")
            return FormControls::OptionSelected(const_cast<DomNode&>(element));
        return (kind == FormControls::Kind::Checkbox || kind == FormControls::Kind::Radio) && FormControls::Checked(element);
    }
    const std::string& tag = element.Tag();
    bool formElement = kind != FormControls::Kind::None || tag == "fieldset" || tag == "option" || tag == "optgroup";
    if (!formElement)
        return false;
    // For "disabled" the element must be disabled; for "enabled" it must not be.
    return FormControls::IsDisabled(element) == (name == "disabled");
}

void SkipBlanks(std::string_view text, std::size_t& i)
{
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
}

} // namespace

std::optional<Selector> Selector::Parse(std::string_view text)
{
    Selector selector;
    Complex complex;
    Compound compound;
    bool compoundHasContent = false;
    // The combinator read before the compound now being built; a blank means descendant. The first
    // compound's combinator is never read by MatchesFrom.
    char pending = ' ';
    std::size_t i = 0;
    auto finishCompound = [&]() -> bool {
        // An empty compound fails the parse, as after a leading or doubled '>'. So does a compound
        // past kMaximumCompounds in one alternative.
        if (!compoundHasContent || complex.size() >= kMaximumCompounds)
            return false;
        compound.combinator = pending;
        complex.push_back(std::move(compound));
        compound = Compound{};
        compoundHasContent = false;
        pending = ' ';
        return true;
    };
    while (true) {
        // A comma or the end closes the alternative. An empty one, as in "a,,b" or "a,", fails
        // because finishCompound refuses an empty compound.
        if (i >= text.size() || text[i] == ',') {
            if (!finishCompound() || complex.empty())
                return std::nullopt;
            selector.m_alternatives.push_back(std::move(complex));
            complex.clear();
            if (i >= text.size())
                break;
            ++i;
            SkipBlanks(text, i);
            continue;
        }
        char c = text[i];
        // After skipping blanks and one '>', trailing blanks before a comma or the end are
        // ignored, but a '>' left dangling there fails. Otherwise the current compound closes: "ul
        // > li" closes "ul", sets pending to '>', then reads "li" as the next compound.
        if (std::isspace(static_cast<unsigned char>(c)) || c == '>') {
            SkipBlanks(text, i);
            bool child = i < text.size() && text[i] == '>';
            if (child) {
                ++i;
                SkipBlanks(text, i);
            }
            if (i >= text.size() || text[i] == ',') {
                if (child)
                    return std::nullopt;
                continue;
            }
            if (!finishCompound())
                return std::nullopt;
            pending = child ? '>' : ' ';
            continue;
        }
        if (c == '*') {
            ++i;
            compound.tag = "*";
            compoundHasContent = true;
        } else if (c == '#' || c == '.') {
            ++i;
            std::string name = ReadName(text, i);
            if (name.empty())
                return std::nullopt;
            (c == '#' ? compound.ids : compound.classes).push_back(name);
            compoundHasContent = true;
        } else if (c == '[') {
            ++i;
            SkipBlanks(text, i);
            std::string name = ReadName(text, i);
            SkipBlanks(text, i);
            if (name.empty() || i >= text.size())
                return std::nullopt;
            // Attribute names are lowercased; values are kept as written and compared exactly.
            for (char& n : name)
                n = static_cast<char>(std::tolower(static_cast<unsigned char>(n)));
            std::optional<std::string> value;
            if (text[i] == '=') {
                ++i;
                SkipBlanks(text, i);
                // A quoted value runs to the next matching quote with no escapes. An unclosed
                // quote fails the parse.
                if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                    char quote = text[i++];
                    std::size_t end = text.find(quote, i);
                    if (end == std::string_view::npos)
                        return std::nullopt;
                    value = std::string(text.substr(i, end - i));
                    i = end + 1;
                } else {
                    value = ReadName(text, i);
                }
                SkipBlanks(text, i);
            }
            if (i >= text.size() || text[i] != ']')
                return std::nullopt;
            ++i;
            compound.attributes.emplace_back(name, value);
            compoundHasContent = true;
        } else if (c == ':') {
            ++i;
            std::string name = ReadName(text, i);
            for (char& n : name)
                n = static_cast<char>(std::tolower(static_cast<unsigned char>(n)));
            // Only the four states are accepted; any other pseudo-class, such as :hover, fails the
            // parse.
            if (!KnownState(name))
                return std::nullopt;
            compound.states.push_back(name);
            compoundHasContent = true;
        } else if (IsNameChar(c)) {
            // A type name must start its compound: "div.a" parses, but "[a]div" or "*div" fails.
            // The name is lowercased before it is compared with Tag().
            if (compoundHasContent)
                return std::nullopt;
            compound.tag = ReadName(text, i);
            for (char& n : compound.tag)
                n = static_cast<char>(std::tolower(static_cast<unsigned char>(n)));
            compoundHasContent = true;
        } else {
            return std::nullopt;
        }
    }
    return selector;
}

bool Selector::MatchesCompound(const Compound& compound, const DomNode& element, const DomNode* focused)
{
    if (!element.IsElement())
        return false;
    if (!compound.tag.empty() && compound.tag != "*" && compound.tag != element.Tag())
        return false;
    // Every listed id must equal the element's one id, so "#a#b" never matches.
    for (const std::string& id : compound.ids) {
        const std::string* value = element.GetAttribute("id");
        if (!value || *value != id)
            return false;
    }
    for (const std::string& name : compound.classes) {
        if (!element.HasClass(name))
            return false;
    }
    // An attribute listed without a value needs only to be present.
    for (const auto& [name, expected] : compound.attributes) {
        const std::string* value = element.GetAttribute(name);
        if (!value || (expected && *value != *expected))
            return false;
    }
    for (const std::string& state : compound.states) {
        if (!InState(element, state, focused))
            return false;
    }
    return true;
}

bool Selector::MatchesFrom(const Complex& complex, std::size_t index, const DomNode& node, std::size_t distance,
                           const DomNode* focused, std::vector<std::vector<bool>>& failed)
{
    // `distance` counts the steps up from the element Matches began at. Together with `index` it
    // names one (compound, ancestor) pair, and a pair already recorded as failed fails at once.
    std::vector<bool>& seen = failed[index];
    if (distance < seen.size() && seen[distance])
        return false;
    bool matched = MatchesCompound(complex[index], node, focused);
    // When compounds to the left remain, a child combinator tries only the parent. A descendant
    // combinator tries each element ancestor in turn until one matches, and stops at a non-element
    // parent.
    if (matched && index > 0) {
        matched = false;
        char combinator = complex[index].combinator;
        std::size_t up = distance + 1;
        for (const DomNode* ancestor = node.Parent(); ancestor && ancestor->IsElement() && !matched;
             ancestor = ancestor->Parent(), ++up) {
            matched = MatchesFrom(complex, index - 1, *ancestor, up, focused, failed);
            if (combinator == '>')
                break;
        }
    }
    // Only failures are recorded; a success ends the whole search, so there is nothing to reuse.
    // This bounds the descendant search: for "a b c", each ancestor is tried for "a" at most once,
    // however many candidates for "b" lead to it.
    if (!matched) {
        if (distance >= seen.size())
            seen.resize(distance + 1, false);
        seen[distance] = true;
    }
    return matched;
}

bool Selector::Matches(const DomNode& element, const DomNode* focused) const
{
    for (const Complex& complex : m_alternatives) {
        // A fresh table is made for each alternative, since a (compound, distance) pair means
        // something only within one list. Parse never stores an empty alternative, so
        // complex.size() - 1 is a valid index.
        std::vector<std::vector<bool>> failed(complex.size());
        if (MatchesFrom(complex, complex.size() - 1, element, 0, focused, failed))
            return true;
    }
    return false;
}

} // namespace os::browser
