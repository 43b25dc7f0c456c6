// DebugLog: the debug log files that the processes of a host root write, read back by whole-process tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// Reads every log file of the folder on each call, so it sees what other processes have written since.
class DebugLog {
public:
    struct Record {
        std::uint32_t pid = 0;
        std::uint32_t level = 0;
        std::string text;
    };

    explicit DebugLog(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // Matches records of any level.
    static constexpr std::uint32_t kAnyLevel = 0;

    std::vector<Record> Records() const;
    // With a level, only records of that level count: the level is part of what a record says.
    bool Contains(const std::string& part, std::uint32_t level = kAnyLevel) const;
    std::size_t Count(const std::string& part, std::uint32_t level = kAnyLevel) const;
    // The position of the first record holding `part` (after `from`), or -1.
    long Find(const std::string& part, long from = -1, std::uint32_t level = kAnyLevel) const;
    // Waits (within the guard time) until a record holds `part`.
    bool WaitFor(const std::string& part, std::uint32_t level = kAnyLevel) const;
    // Waits until `count` records hold `part`.
    bool WaitForCount(const std::string& part, std::size_t count, std::uint32_t level = kAnyLevel) const;
    bool Exists() const;

private:
    std::filesystem::path m_folder;
};

} // namespace e2e
