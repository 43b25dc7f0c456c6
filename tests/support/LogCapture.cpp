/*
 * Captures trace logging for tests. The constructor writes a levels file into a folder, then
 * builds the TraceKit server and points its log file there. Lines and Records read back every
 * ".log" file in the folder, and Records keeps only lines of the fixed trace shape, split into
 * fields. Contains and AnyContains search those records for text, either at one level or at any
 * level.
 */
#include "support/LogCapture.h"

#include "diag/TraceKit.h"
#include "os/kernel/Module.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace testsupport {

LogCapture::LogCapture(std::filesystem::path folder, const std::string& levels) : m_folder(std::move(folder))
{
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder / "tracelevels.conf") << levels << "\n";
    // The folder that BinaryDir returns is added to the library search before the logging server
    // is built.
    SetDllDirectoryW(BinaryDir().wstring().c_str());
    diag::TraceKit& kit = diag::TraceKit::Instance();
    ORSA_LOG_HANDLE handle = kit.ConstructServer(m_folder.wstring());
    // m_ready is true only when a handle was made and SetLogFilePath returned exactly the code
    // shown. Any other result leaves it false.
    m_ready = handle && kit.SetLogFilePath(handle, m_folder.wstring(), L"Orsa") == 0x20FF0000u;
}

// Whatever the default handle is when the capture is destroyed gets destroyed, if there is one.
LogCapture::~LogCapture()
{
    diag::TraceKit& kit = diag::TraceKit::Instance();
    if (ORSA_LOG_HANDLE handle = kit.DefaultHandle())
        kit.Destroy(handle);
}

void LogCapture::SetLevels(const std::string& levels)
{
    // The levels file is rewritten rather than added to, and the log path is then set again on the
    // default handle, ignoring the result.
    std::ofstream(m_folder / "tracelevels.conf", std::ios::trunc) << levels << "\n";
    diag::TraceKit& kit = diag::TraceKit::Instance();
    if (ORSA_LOG_HANDLE handle = kit.DefaultHandle())
        (void)kit.SetLogFilePath(handle, m_folder.wstring(), L"Orsa");
}

namespace {

std::vector<std::string> LinesOfLogs(const std::filesystem::path& folder, std::string_view namePrefix)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error code makes a missing folder give no lines instead of throwing. An empty prefix
    // matches every name, because rfind of "" at 0 returns 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".log" && entry.path().filename().string().rfind(namePrefix, 0) == 0)
            files.push_back(entry.path());
    }
    // Files are read in path order, so lines come file by file in name order.
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

std::vector<LogCapture::Record> RecordsOfLines(const std::vector<std::string>& lines)
{
    // For a line such as "d t pid=1 tid=2 level=3 [x] f.cpp:40 hi", this gives level 3, "x",
    // "f.cpp", 40 and "hi". Lines of any other shape are skipped.
    static const std::regex shape(R"(\S+ \S+ pid=\d+ tid=\d+ level=(\d+) \[([^\]]*)\] (\S*):(\d+) (.*))");
    std::vector<LogCapture::Record> records;
    for (const auto& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, shape))
            continue;
        records.push_back(LogCapture::Record{static_cast<std::uint32_t>(std::stoul(m[1].str())), m[2].str(),
                                             m[3].str(), static_cast<std::uint32_t>(std::stoul(m[4].str())),
                                             m[5].str()});
    }
    return records;
}

} // namespace

std::vector<std::string> LogCapture::Lines() const
{
    return LinesOfLogs(m_folder, {});
}

std::vector<LogCapture::Record> LogCapture::Records() const
{
    return RecordsOfLines(Lines());
}

std::vector<LogCapture::Record> LogCapture::RecordsIn(const std::filesystem::path& folder, std::string_view namePrefix)
{
    return RecordsOfLines(LinesOfLogs(folder, namePrefix));
}

// kAnyLevel skips the level test. The text is searched as a substring of each record's message
// text only.
bool LogCapture::AnyContains(const std::vector<Record>& records, std::string_view part, std::uint32_t level)
{
    for (const auto& record : records) {
        if ((level == kAnyLevel || record.level == level) && record.text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

bool LogCapture::Contains(std::string_view part, std::uint32_t level) const
{
    return AnyContains(Records(), part, level);
}

} // namespace testsupport
