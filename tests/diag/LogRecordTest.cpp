#include "diag/LogRecord.h"

#include "diag/TraceKit.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

class LogRecordTest : public ::testing::Test {
protected:
    testsupport::TempDir m_dir;
};

} // namespace

// A record of level L is written when the module's threshold t satisfies 1 <= t <= L; page-script events
// (level 4) are written whatever the threshold.
TEST_F(LogRecordTest, ThresholdDecidesWhichLevelsAreWritten)
{
    testsupport::LogCapture log(m_dir.path() / "debug", "paneHost=0");
    ASSERT_TRUE(log.Ready());
    for (std::uint32_t threshold : {0u, 1u, 2u, 3u}) {
        log.SetLevels("paneHost=" + std::to_string(threshold) + "\n*=6");
        for (std::uint32_t level = 2; level <= 6; ++level) {
            std::string text = "t=" + std::to_string(threshold) + " L=" + std::to_string(level) + ";";
            bool expected = level == diag::kPageEvent || (threshold >= 1 && threshold <= level);
            EXPECT_EQ(diag::LogRecord::Enabled(diag::module::PaneHost, level), expected) << text;
            PH_LOG(diag::module::PaneHost, level) << text;
            EXPECT_EQ(log.Contains(text), expected) << text;
        }
    }
    // The thresholds are per module: the "*" line applies to a module the file does not name.
    EXPECT_FALSE(diag::LogRecord::Enabled(diag::module::FastCallManager, diag::kError));
    EXPECT_TRUE(diag::LogRecord::Enabled(diag::module::FastCallManager, diag::kSevere));
}

TEST_F(LogRecordTest, FormatsValuesLikeTheSystemDoes)
{
    const wchar_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    struct Case {
        std::u16string actual;
        std::u16string expected;
    };
    const Case cases[] = {
        {diag::LogRecord::Format(std::int16_t{-1}), u"0xffff"},
        {diag::LogRecord::Format(std::int16_t{0x1234}), u"0x1234"},
        {diag::LogRecord::Format(std::uint16_t{0xABCD}), u"0xabcd"},
        {diag::LogRecord::Format(std::int32_t{-2}), u"0xfffffffe"},
        {diag::LogRecord::Format(std::numeric_limits<std::int32_t>::min()), u"0x80000000"},
        {diag::LogRecord::Format(std::uint32_t{0xE0FF0007u}), u"0xe0ff0007"},
        {diag::LogRecord::Format(std::int64_t{-1}), u"0xffffffffffffffff"},
        {diag::LogRecord::Format(std::uint64_t{0x123456789ABCDEF0ull}), u"0x123456789abcdef0"},
        {diag::LogRecord::Format(long{255}), u"0xff"},
        {diag::LogRecord::Format(0), u"0"},
        {diag::LogRecord::Format(std::uint64_t{0}), u"0"},
        {diag::LogRecord::Format(std::int16_t{0}), u"0"},
        {diag::LogRecord::Format(true), u"1"},
        {diag::LogRecord::Format(false), u"0"},
        {diag::LogRecord::Format(nullWide), u"(NULL)"},
        {diag::LogRecord::Format(nullNarrow), u"(NULL)"},
        {diag::LogRecord::Format(L"wide \u00e9"), u"wide \u00e9"},
        {diag::LogRecord::Format("narrow \xc3\xa9"), u"narrow \u00e9"},
        // Narrow text that is not valid UTF-8 is copied byte by byte.
        {diag::LogRecord::Format("bad \xff\xfe"), u"bad \u00ff\u00fe"},
        {diag::LogRecord::Format(std::wstring(L"")), u""},
        {diag::LogRecord::Format(1.5), u"1.500000"},
        {diag::LogRecord::Format(-0.25), u"-0.250000"},
        {diag::LogRecord::Format(diag::Pair(L"nRet", 0xE0FF0007u)), u"[nRet=0xe0ff0007]"},
        {diag::LogRecord::Format(diag::Pair(L"wstrFullPath", std::wstring(L"/opt/a"))), u"[wstrFullPath=/opt/a]"},
        {diag::LogRecord::Format(diag::Pair(L"bVisible", false)), u"[bVisible=0]"},
        {diag::LogRecord::Format(diag::Pair(L"pszName", nullWide)), u"[pszName=(NULL)]"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i << ": " << Narrow(cases[i].actual);
}

TEST_F(LogRecordTest, PiecesReachTheFileAsOneRecordOfOneLine)
{
    testsupport::LogCapture log(m_dir.path(), "paneHost=2");
    ASSERT_TRUE(log.Ready());
    const std::uint32_t line = __LINE__ + 1;
    PH_LOG(diag::module::PaneHost, diag::kError) << L"OpenEvent() failed. nRet=" << -1 << L"\nsecond line "
                                                 << diag::Pair(L"name", L"Local\\x") << diag::Pair(L"ok", true);
    auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(records[0].level, 5u);
    EXPECT_EQ(records[0].module, "paneHost");
    EXPECT_EQ(records[0].sourceFile, "LogRecordTest.cpp"); // the file's name without its folders
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].text, "OpenEvent() failed. nRet=0xffffffff\\nsecond line [name=Local\\x][ok=1]");
}

// PH_LOG is one expression: as the body of an unbraced `if` it neither steals the `else` nor evaluates its
// pieces when the record is filtered.
TEST_F(LogRecordTest, LogStatementBehavesAsOneStatement)
{
    testsupport::LogCapture log(m_dir.path(), "paneHost=5");
    ASSERT_TRUE(log.Ready());
    int evaluated = 0;
    auto piece = [&] { return ++evaluated; };
    bool elseTaken = false;
    for (bool condition : {true, false}) {
        if (condition)
            PH_LOG(diag::module::PaneHost, diag::kError) << "taken " << piece();
        else
            elseTaken = true;
    }
    EXPECT_TRUE(elseTaken);
    EXPECT_EQ(evaluated, 1);
    PH_LOG(diag::module::PaneHost, diag::kTrace) << "filtered " << piece();
    EXPECT_EQ(evaluated, 1);
    PH_LOG(diag::module::PaneHost, diag::kSevere);
    auto records = log.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "taken 0x1");
    EXPECT_EQ(records[1].text, "");
}

TEST_F(LogRecordTest, NothingIsWrittenWithoutADefaultHandle)
{
    {
        testsupport::LogCapture log(m_dir.path(), "*=2");
        ASSERT_TRUE(log.Ready());
    }
    // The capture destroyed the default handle; the library stays loaded but there is nothing to log to.
    ASSERT_TRUE(diag::TraceKit::Instance().Available());
    EXPECT_EQ(diag::TraceKit::Instance().DefaultHandle(), nullptr);
    EXPECT_FALSE(diag::LogRecord::Enabled(diag::module::PaneHost, diag::kPageEvent));
    PH_LOG(diag::module::PaneHost, diag::kPageEvent) << "no handle";
    PH_LOG(diag::module::PaneHost, diag::kSevere) << "no handle";
    testsupport::LogCapture reader(m_dir.path(), "*=2");
    EXPECT_FALSE(reader.Contains("no handle"));
}

// Making a record can load the log library; that must not change the error the record is about.
TEST_F(LogRecordTest, LoadingTheLibraryKeepsTheLastError)
{
    SetLastError(1234);
    testsupport::LogCapture log(m_dir.path(), "*=2"); // the first use of the library in this process
    EXPECT_EQ(GetLastError(), 1234u);
    ASSERT_TRUE(log.Ready());

    PH_LOG(diag::module::PaneHost, diag::kError) << "GetLastError=" << GetLastError();
    EXPECT_TRUE(log.Contains("GetLastError=0x4d2"));
}
