/*
 * Builds the table of module thresholds from the text of the level file and looks up a module's
 * threshold in it, falling back to the "*" level, which Parse leaves at 0 unless a "*" line sets
 * it.
 */
#include "LevelTable.h"

#include "UniText.h"

#include <charconv>

namespace tracekit {

namespace {

std::string_view Trim(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

} // namespace

LevelTable LevelTable::Defaults()
{
    LevelTable table;
    table.m_default = 2;
    return table;
}

LevelTable LevelTable::Parse(std::string_view text)
{
    LevelTable table;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The last line need not end with a newline; after it, text becomes empty and the loop
        // stops.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view tag = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        std::uint32_t level = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
        // from_chars takes no sign, and the number must use the whole value, so "3x" and "-1" are
        // skipped; a number beyond the uint32 range fails and is skipped too.
        if (tag.empty() || ec != std::errc() || ptr != value.data() + value.size())
            continue;
        if (tag == "*")
            table.m_default = level;
        else
            table.m_levels[peers::unitext::Utf8ToUtf16(tag)] = level;
    }
    return table;
}

std::uint32_t LevelTable::Threshold(std::u16string_view tag) const
{
    auto it = m_levels.find(tag);
    return it == m_levels.end() ? m_default : it->second;
}

} // namespace tracekit
