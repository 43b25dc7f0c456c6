/*
 * Reads and writes the default pass phrase setting in a line-based "name=value" file under the
 * installed platform folder. Trim and ValueOf parse one line at a time. DefaultPassPhrase scans
 * every line, keeps the last match and otherwise falls back to kBuiltInDefault.
 * SetDefaultPassPhrase keeps every other line, appends one fresh setting at the end and writes
 * through a ".new" file that is then renamed over the old one.
 */
#include "config/DataProtectionSetting.h"

#include "os/kernel/HostRoot.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace CorvaneUtility::Configuration {

namespace {

// Drops blanks, tabs, CR and LF from both ends; an all-blank line gives an empty view, e.g. "  a b
// \r" gives "a b".
std::string_view Trim(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The value of `name` in one line of the file, if the line sets it.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view name)
{
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#')
        return std::nullopt;
    // The split is at the first '=', so a value may itself hold '=': " DefaultPassPhrase = x=y "
    // gives "x=y". The name must match exactly, case included.
    size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos || Trim(trimmed.substr(0, equals)) != name)
        return std::nullopt;
    return Trim(trimmed.substr(equals + 1));
}

} // namespace

fs::path DataProtectionSetting::File()
{
    return os::kernel::HostRoot::DefaultInstallFolder() / "dataprotection.conf";
}

bool DataProtectionSetting::DefaultPassPhrase(std::string& passPhrase)
{
    passPhrase = kBuiltInDefault;
    fs::path file = File();
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    // A missing file is not an error: the built-in default already set stays and the call
    // succeeds.
    if (status.type() == fs::file_type::not_found)
        return true;
    if (ec || status.type() != fs::file_type::regular)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (auto value = ValueOf(line, kPassPhraseName))
            passPhrase = *value; // the last setting wins, as in most configuration files
    }
    // Only a stream failure counts; the end-of-file state that ends the loop is normal here.
    return !in.bad();
}

bool DataProtectionSetting::SetDefaultPassPhrase(std::string_view passPhrase)
{
    fs::path file = File();
    std::vector<std::string> lines;
    {
        std::ifstream in(file, std::ios::binary);
        // A missing file yields no lines, and every earlier line setting the name is dropped, so
        // the written file holds the setting exactly once, as its last line.
        for (std::string line; in && std::getline(in, line);) {
            if (!ValueOf(line, kPassPhraseName))
                lines.push_back(line);
        }
    }
    lines.push_back(std::string(kPassPhraseName) + "=" + std::string(passPhrase));

    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        // The temporary is limited to owner read and write before any line goes into it.
        fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, ec);
        for (const auto& line : lines)
            out << line << '\n';
        if (!out.flush())
            return false;
    }
    // Renaming over the old file means a reader never sees half a file.
    fs::rename(temporary, file, ec);
    return !ec;
}

} // namespace CorvaneUtility::Configuration
