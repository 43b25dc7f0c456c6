// LevelTable: the thresholds of module tags read from the configuration file "tracelevels.conf".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tracekit {

// The file holds one setting a line, "<module tag>=<level>", with "*" as the tag of every module not listed;
// blank lines and lines starting with "#" are ignored, as are lines without "=" or with a level that is not a
// decimal number. Spaces around the tag and the level do not count. A tag not listed, without a "*" line, has
// threshold 0: the module is silent.
class LevelTable {
public:
    // The table used while the log folder holds no configuration file: every module at threshold 2, so that a
    // fresh installation logs everything.
    static LevelTable Defaults();
    static LevelTable Parse(std::string_view text);

    std::uint32_t Threshold(std::u16string_view tag) const;

private:
    std::map<std::u16string, std::uint32_t, std::less<>> m_levels;
    std::uint32_t m_default = 0;
};

} // namespace tracekit
