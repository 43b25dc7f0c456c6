/*
 * Reads the records that processes write to the ".log" files in a folder, for end-to-end tests
 * that poll for a line of text. Records parses every complete line of every file. Contains, Count
 * and Find each filter those records by text and level, and WaitFor and WaitForCount retry those
 * checks through testsupport::Eventually. Every query reads the files again, so it sees whatever
 * has been written since the last one.
 */
#include "DebugLog.h"

#include "support/Eventually.h"

#include <algorithm>
#include <fstream>
#include <cstdlib>

namespace e2e {

namespace {

// "<date> <time> pid=<pid> tid=<tid> level=<level> [<module>] <file>:<line> <text>"; false for a line still
// being written by another process. Parsed by hand: records of several megabytes are too long for a regex.
bool ParseRecord(const std::string& line, DebugLog::Record& record)
{
    // Each marker is searched after the one before it, so a " level=" or "] " that appears before
    // the pid is not taken for a field.
    std::size_t pid = line.find(" pid=");
    std::size_t level = line.find(" level=", pid == std::string::npos ? 0 : pid);
    std::size_t module = line.find("] ", level == std::string::npos ? 0 : level);
    if (pid == std::string::npos || level == std::string::npos || module == std::string::npos)
        return false;
    std::size_t text = line.find(' ', module + 2);
    if (text == std::string::npos)
        return false;
    // The offsets 5 and 7 are the lengths of " pid=" and " level=", so strtoul starts at the first
    // digit.
    record.pid = static_cast<std::uint32_t>(std::strtoul(line.c_str() + pid + 5, nullptr, 10));
    record.level = static_cast<std::uint32_t>(std::strtoul(line.c_str() + level + 7, nullptr, 10));
    record.text = line.substr(text + 1);
    return true;
}

} // namespace

std::vector<DebugLog::Record> DebugLog::Records() const
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With an error_code, a missing folder ends the loop at once instead of throwing, so Records
    // returns an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        if (entry.path().extension() == ".log")
            files.push_back(entry.path());
    }
    // Files are sorted by name, so records from several files always come back in the same order.
    std::sort(files.begin(), files.end());
    std::vector<Record> records;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            Record record;
            // getline sets eof only when a line has no trailing newline. Such a line is a record
            // still being written, and skipping it keeps half-written records out.
            if (in.eof())
                break; // no newline yet: the record is still being written
            if (ParseRecord(line, record))
                records.push_back(std::move(record));
        }
    }
    return records;
}

namespace {

bool Holds(const DebugLog::Record& record, const std::string& part, std::uint32_t level)
{
    return (level == DebugLog::kAnyLevel || record.level == level) && record.text.find(part) != std::string::npos;
}

} // namespace

bool DebugLog::Contains(const std::string& part, std::uint32_t level) const
{
    // Starting at -1 makes Find begin its search at index 0.
    return Find(part, -1, level) >= 0;
}

std::size_t DebugLog::Count(const std::string& part, std::uint32_t level) const
{
    std::size_t count = 0;
    for (const auto& record : Records())
        count += Holds(record, part, level);
    return count;
}

// Returns the index, within a fresh Records(), of the first matching record after `from`, or -1 if
// none matches. A caller can pass the last index found to step through the matches.
long DebugLog::Find(const std::string& part, long from, std::uint32_t level) const
{
    auto records = Records();
    for (long i = from + 1; i < static_cast<long>(records.size()); ++i) {
        if (Holds(records[i], part, level))
            return i;
    }
    return -1;
}

bool DebugLog::WaitFor(const std::string& part, std::uint32_t level) const
{
    return testsupport::Eventually([&] { return Contains(part, level); });
}

bool DebugLog::WaitForCount(const std::string& part, std::size_t count, std::uint32_t level) const
{
    // The check passes once at least `count` records match, so extra matching records do not make
    // the wait fail.
    return testsupport::Eventually([&] { return Count(part, level) >= count; });
}

// Any file with the .log extension counts, even an empty one, and a missing folder gives false.
bool DebugLog::Exists() const
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        if (entry.path().extension() == ".log")
            return true;
    }
    return false;
}

} // namespace e2e
