// LogCapture: points the process's debug log at a folder of the test's own, so the test can read what was logged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Loads tracekit.so from the build's program folder (as the DLL folder), creates the process's default log
// handle and directs it to `folder` with the given thresholds (the text of tracelevels.conf, e.g. "*=2").
// The default handle is destroyed again with the object. A test binary that uses it links `diag`.
class LogCapture {
public:
    struct Record {
        std::uint32_t level = 0;
        std::string module;
        std::string sourceFile;
        std::uint32_t line = 0;
        std::string text;
    };

    explicit LogCapture(std::filesystem::path folder, const std::string& levels = "*=2");
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // True when tracekit.so was loaded and the log folder set.
    bool Ready() const { return m_ready; }
    // Rewrites tracelevels.conf and sets the log path again, so the new thresholds apply at once.
    void SetLevels(const std::string& levels);
    // Every line of every log file in the folder, in file order.
    std::vector<std::string> Lines() const;
    std::vector<Record> Records() const;
    // The records of the log files in `folder` whose names start with `namePrefix`, in file order: for logs
    // that some other set-up directed there (a test's own host root).
    static std::vector<Record> RecordsIn(const std::filesystem::path& folder, std::string_view namePrefix = {});
    // True when one of `records` contains `part`; with a level, only records of that level count.
    static bool AnyContains(const std::vector<Record>& records, std::string_view part, std::uint32_t level);
    // Matches records of any level.
    static constexpr std::uint32_t kAnyLevel = 0;

    // True when some record's text contains `part`; with a level, only records of that level count.
    bool Contains(std::string_view part, std::uint32_t level = kAnyLevel) const;

private:
    std::filesystem::path m_folder;
    bool m_ready = false;
};

} // namespace testsupport
