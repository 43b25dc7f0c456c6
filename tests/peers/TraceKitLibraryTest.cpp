/*
 * Tests the logging library through its C interface. Log_ConstructServer creates one process-wide
 * default handle; Log_SetLogFilePath then chooses the folder and file prefix and reads
 * tracelevels.conf, and until it succeeds nothing is written. Log_Flush appends one line per
 * record to Prefix_NNNNNNNN.log, Log_GetLogLevel returns a module's threshold, and Log_Destroy
 * releases the handle. The tests read the files back to check line shape, configuration parsing,
 * rereading and file recreation, and, with helper processes, lines from concurrent writers.
 */
#include "orsa/tracekit.h"

#include "os/kernel/Spawn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSuccess = 0x20FF0000u;
constexpr uint32_t kInvalidArgument = 0xE0FF0007u;

// Widens each byte into one code unit, which is correct only for ASCII input such as the temporary
// paths.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::vector<fs::path> LogFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overload makes a missing folder yield an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".log")
            files.push_back(entry.path());
    }
    return files;
}

// Concatenates the lines of every log file in the folder.
std::vector<std::string> ReadLines(const fs::path& folder)
{
    std::vector<std::string> lines;
    for (const auto& file : LogFiles(folder)) {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

uint32_t Flush(ORSA_LOG_HANDLE handle, const std::u16string& module, uint32_t level, const std::u16string& text,
               uint32_t line = 7)
{
    // The length is in bytes, two per code unit. Empty text is passed as a null pointer.
    return Log_Flush(handle, module.c_str(), level, u"Source.cpp", line, text.empty() ? nullptr : text.data(),
                     static_cast<uint32_t>(text.size() * sizeof(char16_t)));
}

// Each test runs in its own process (one CTest case per test), so the process-wide default handle starts
// empty; the fixture destroys it again for runs of the whole binary.
class TraceKitLibraryTest : public ::testing::Test {
protected:
    // Destroying the default handle lets the next test in the same process start with none.
    void TearDown() override
    {
        if (ORSA_LOG_HANDLE handle = Log_GetDefaultHandle())
            Log_Destroy(handle);
    }

    ORSA_LOG_HANDLE Open(const fs::path& folder)
    {
        ORSA_LOG_HANDLE handle = Log_ConstructServer(U16(m_dir.path().string()).c_str());
        EXPECT_NE(handle, nullptr);
        // An empty first argument, a chosen folder and the prefix "Orsa".
        EXPECT_EQ(Log_SetLogFilePath(handle, u"", U16(folder.string()).c_str(), u"Orsa"), kSuccess);
        return handle;
    }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(TraceKitLibraryTest, DefaultHandleIsCreatedOnceAndGoneAfterDestroy)
{
    EXPECT_EQ(Log_GetDefaultHandle(), nullptr);
    ORSA_LOG_HANDLE first = Log_ConstructServer(u"/opt/installed");
    ASSERT_NE(first, nullptr);
    // A second construct returns the existing handle and ignores the new root.
    EXPECT_EQ(Log_ConstructServer(u"/elsewhere"), first);
    EXPECT_EQ(Log_GetDefaultHandle(), first);
    Log_Destroy(first);
    EXPECT_EQ(Log_GetDefaultHandle(), nullptr);
    // A destroyed handle is refused rather than used.
    EXPECT_EQ(Log_GetLogLevel(first, u"paneHost"), 0u);
    // After destroy, the old pointer gives level 0 and a flush is refused.
    EXPECT_EQ(Flush(first, u"paneHost", 2, u"late"), kInvalidArgument);
}

TEST_F(TraceKitLibraryTest, RecordsGoNowhereUntilAPathIsSet)
{
    ORSA_LOG_HANDLE handle = Log_ConstructServer(U16(m_dir.path().string()).c_str());
    ASSERT_NE(handle, nullptr);
    // Before a path is set, every module reads as level 0 and flushes fail without creating any
    // file.
    EXPECT_EQ(Log_GetLogLevel(handle, u"paneHost"), 0u);
    EXPECT_NE(Flush(handle, u"paneHost", 4, u"nowhere"), kSuccess);
    EXPECT_TRUE(LogFiles(m_dir.path()).empty());
}

TEST_F(TraceKitLibraryTest, RecordIsOneLineWithEveryField)
{
    fs::path folder = m_dir.path() / "debug" / "nested"; // created by the library
    ORSA_LOG_HANDLE handle = Open(folder);
    // "é", a character outside the BMP (a surrogate pair) and line breaks inside the text.
    std::u16string text = u"caf\u00e9 \U0001F600 first\nsecond\r\nthird";
    ASSERT_EQ(Flush(handle, u"Fast Call Manager", 5, text, 1234), kSuccess);

    auto files = LogFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    // One file, named with the prefix, an underscore and eight digits.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(Orsa_\d{8}\.log)")))
        << files[0];
    auto lines = ReadLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    // Timestamp to milliseconds, pid, tid, level, the module in brackets, source:line, then the
    // text.
    std::regex shape(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) pid=(\d+) tid=(\d+) level=5 )"
                     R"(\[Fast Call Manager\] Source\.cpp:1234 (.*))");
    ASSERT_TRUE(std::regex_match(lines[0], m, shape)) << lines[0];
    EXPECT_EQ(std::stol(m[2].str()), static_cast<long>(getpid()));
    // The text comes out as UTF-8, and the line breaks become the two-character escapes \n and \r,
    // so the record stays on one line.
    EXPECT_EQ(m[4].str(), "caf\xc3\xa9 \xf0\x9f\x98\x80 first\\nsecond\\r\\nthird");
}

TEST_F(TraceKitLibraryTest, EmptyAndOddLengthTextsAndNullNames)
{
    ORSA_LOG_HANDLE handle = Open(m_dir.path());
    // Null text with zero length logs an empty message.
    EXPECT_EQ(Log_Flush(handle, u"paneHost", 2, u"a.cpp", 1, nullptr, 0), kSuccess);
    // Three bytes are one code unit and half of another; the half is not text.
    std::u16string ab = u"ab";
    // Three bytes keep only "a"; the dangling half unit is dropped.
    EXPECT_EQ(Log_Flush(handle, u"paneHost", 2, u"a.cpp", 2, ab.data(), 3), kSuccess);
    // Null module and source give "[]" and an empty file name; null text is empty whatever the
    // length.
    EXPECT_EQ(Log_Flush(handle, nullptr, 2, nullptr, 3, nullptr, 10), kSuccess);
    auto lines = ReadLines(m_dir.path());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("[paneHost] a.cpp:1 ")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("[paneHost] a.cpp:2 a")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("[] :3 ")) << lines[2];
}

TEST_F(TraceKitLibraryTest, BadArgumentsAreRefused)
{
    EXPECT_EQ(Log_GetLogLevel(nullptr, u"paneHost"), 0u);
    EXPECT_EQ(Flush(nullptr, u"paneHost", 4, u"x"), kInvalidArgument);
    EXPECT_EQ(Log_SetLogFilePath(nullptr, u"", u"/tmp", u"Orsa"), kInvalidArgument);
    // Any pointer the library did not hand out is refused.
    int notAHandle = 0;
    EXPECT_EQ(Log_SetLogFilePath(&notAHandle, u"", u"/tmp", u"Orsa"), kInvalidArgument);
    // Destroying null or a foreign pointer is only called, with no status to check; the test
    // requires only that it returns.
    Log_Destroy(nullptr);
    Log_Destroy(&notAHandle);

    // A null root still gives a handle.
    ORSA_LOG_HANDLE handle = Log_ConstructServer(nullptr);
    ASSERT_NE(handle, nullptr);
    // Null or empty folders are refused.
    EXPECT_EQ(Log_SetLogFilePath(handle, u"", nullptr, u"Orsa"), kInvalidArgument);
    EXPECT_EQ(Log_SetLogFilePath(handle, u"", u"", u"Orsa"), kInvalidArgument);
    // Without a prefix the files are named "Orsa_...".
    EXPECT_EQ(Log_SetLogFilePath(handle, nullptr, U16(m_dir.path().string()).c_str(), nullptr), kSuccess);
    // Null first argument and null prefix are accepted, and the prefix falls back to "Orsa".
    EXPECT_EQ(Flush(handle, u"paneHost", 2, u"x"), kSuccess);
    auto files = LogFiles(m_dir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("Orsa_"));
}

TEST_F(TraceKitLibraryTest, FolderThatCannotBeWrittenDropsRecords)
{
    // A regular file where a folder should be: the folder can be neither created nor written (this holds for
    // root too, unlike permission bits).
    std::ofstream(m_dir.path() / "blocker") << "x";
    fs::path folder = m_dir.path() / "blocker" / "debug";
    ORSA_LOG_HANDLE handle = Log_ConstructServer(u"");
    // The folder cannot be created because "blocker" is a file.
    uint32_t status = Log_SetLogFilePath(handle, u"", U16(folder.string()).c_str(), u"Orsa");
    EXPECT_EQ(status, 0xE0F00003u); // ERROR_PATH_NOT_FOUND
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Flush(handle, u"paneHost", 5, u"dropped"), kSuccess);
    // A failed path leaves the handle in place as the default.
    EXPECT_EQ(Log_GetDefaultHandle(), handle);
}

TEST_F(TraceKitLibraryTest, ThresholdsComeFromTheConfigurationFile)
{
    ORSA_LOG_HANDLE handle = Log_ConstructServer(u"");
    // Without a configuration file every module is at 2.
    ASSERT_EQ(Log_SetLogFilePath(handle, u"", U16(m_dir.path().string()).c_str(), u"Orsa"), kSuccess);
    // Any module name, listed or not, gets 2.
    EXPECT_EQ(Log_GetLogLevel(handle, u"paneHost"), 2u);
    EXPECT_EQ(Log_GetLogLevel(handle, u"anything"), 2u);

    // Comment line, trimmed key and value with CR, non-numeric value, a line without '=', an empty
    // key, and a plain entry.
    std::ofstream(m_dir.path() / "tracelevels.conf") << "# thresholds\n"
                                                        "paneHost=3\n"
                                                        "  Fast Call Manager = 5 \r\n"
                                                        "panehttp=x\n"
                                                        "no equals sign\n"
                                                        "=4\n"
                                                        "utilConfiguration=1\n";
    ASSERT_EQ(Log_SetLogFilePath(handle, u"", U16(m_dir.path().string()).c_str(), u"Orsa"), kSuccess);
    struct Case {
        const char16_t* tag;
        uint32_t threshold;
    };
    // Once a file exists, unlisted modules drop to 0. Keys are case-sensitive, "x" is not a value,
    // and a null tag gives 0.
    const Case withoutDefault[] = {
        {u"paneHost", 3}, {u"Fast Call Manager", 5}, {u"utilConfiguration", 1}, {u"panehttp", 0},
        {u"PANEHOST", 0}, {u"unlisted", 0},          {nullptr, 0},
    };
    for (const auto& c : withoutDefault)
        EXPECT_EQ(Log_GetLogLevel(handle, c.tag), c.threshold) << (c.tag ? "tag" : "null tag");

    // "*" sets the level for unlisted modules, and an explicit entry, even 0, overrides it.
    std::ofstream(m_dir.path() / "tracelevels.conf") << "*=6\npaneHost=0\n";
    ASSERT_EQ(Log_SetLogFilePath(handle, u"", U16(m_dir.path().string()).c_str(), u"Orsa"), kSuccess);
    EXPECT_EQ(Log_GetLogLevel(handle, u"paneHost"), 0u);
    EXPECT_EQ(Log_GetLogLevel(handle, u"unlisted"), 6u);
}

TEST_F(TraceKitLibraryTest, ChangedConfigurationIsReadAgain)
{
    std::ofstream(m_dir.path() / "tracelevels.conf") << "paneHost=2\n";
    ORSA_LOG_HANDLE handle = Open(m_dir.path());
    ASSERT_EQ(Log_GetLogLevel(handle, u"paneHost"), 2u);
    {
        std::ofstream out(m_dir.path() / "tracelevels.conf", std::ios::trunc);
        out << "paneHost=5\n";
    }
    // The file is looked at again within about a second; the guard only keeps a fault from hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls in 50 ms steps until the new value appears or ten seconds pass.
    while (Log_GetLogLevel(handle, u"paneHost") != 5u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Log_GetLogLevel(handle, u"paneHost"), 5u);

    // With the file removed, the levels fall back to the defaults without a file.
    fs::remove(m_dir.path() / "tracelevels.conf");
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Log_GetLogLevel(handle, u"other") != 2u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Log_GetLogLevel(handle, u"other"), 2u) << "back to the defaults without a file";
}

TEST_F(TraceKitLibraryTest, RemovedLogFileIsCreatedAgain)
{
    ORSA_LOG_HANDLE handle = Open(m_dir.path());
    ASSERT_EQ(Flush(handle, u"paneHost", 2, u"before"), kSuccess);
    auto files = LogFiles(m_dir.path());
    ASSERT_EQ(files.size(), 1u);
    // The handle keeps writing after its file is removed; the check below waits for it to appear
    // again.
    fs::remove(files[0]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(files[0]) && std::chrono::steady_clock::now() < deadline) {
        (void)Log_GetLogLevel(handle, u"paneHost"); // the periodic check runs here
        ASSERT_EQ(Flush(handle, u"paneHost", 2, u"after"), kSuccess);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto lines = ReadLines(m_dir.path());
    ASSERT_FALSE(lines.empty());
    // The newest line in the recreated file carries the text written after removal.
    EXPECT_TRUE(lines.back().ends_with(" after"));
}

// Threads of one process and several processes append to the same file; every line must come out whole.
TEST_F(TraceKitLibraryTest, ConcurrentWritersNeverSplitALine)
{
    constexpr int kProcesses = 3;
    constexpr int kThreads = 4;
    constexpr int kRecords = 1500;
    // Helper executable from the build folder that writes records under its own tag.
    fs::path writer = testsupport::BinaryDir() / "tracekit_writer";
    std::vector<os::kernel::ChildProcess> children(kProcesses);
    for (int p = 0; p < kProcesses; ++p) {
        os::kernel::SpawnRequest request;
        request.program = writer.string();
        // Arguments: program name, log folder, tag, thread count and records per thread.
        request.arguments = {writer.string(), m_dir.path().string(), "writer" + std::to_string(p),
                             std::to_string(kThreads), std::to_string(kRecords)};
        ASSERT_EQ(os::kernel::ChildProcess::Start(request, children[p]), 0);
    }
    for (auto& child : children) {
        ASSERT_TRUE(child.Wait(60000));
        ASSERT_TRUE(WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) == 0) << child.Status();
    }

    // A whole line: two timestamp words, ids, level 2, the writer tag, the source line, "record
    // a/b" and a fixed padding tail. A torn or interleaved line fails the match.
    std::regex shape(R"(\S+ \S+ pid=\d+ tid=\d+ level=2 \[(writer\d)\] TraceKitWriter\.cpp:(\d+) )"
                     R"(record (\d+)/(\d+) (padding-){7}padding)");
    std::map<std::string, std::set<std::string>> seen;
    auto lines = ReadLines(m_dir.path());
    // 3 processes × 4 threads × 1500 records gives 18000 lines in total.
    EXPECT_EQ(lines.size(), static_cast<size_t>(kProcesses * kThreads * kRecords));
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        // The source line number must equal the second number after "record".
        EXPECT_EQ(m[2].str(), m[4].str());
        // The set collapses duplicates, so each tag needing 6000 distinct pairs shows that no
        // record was lost or written twice.
        seen[m[1].str()].insert(m[3].str() + "/" + m[4].str());
    }
    // All three writer tags must appear.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProcesses));
    for (const auto& [tag, records] : seen)
        EXPECT_EQ(records.size(), static_cast<size_t>(kThreads * kRecords)) << tag;
}
