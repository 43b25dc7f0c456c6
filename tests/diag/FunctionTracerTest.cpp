/*
 * Tests the entry and exit records that PH_TRACE writes around a function body, and the records
 * logged between them. TracedOperation stores in g_tracerLine the line of its PH_TRACE, so the
 * first test can match the entry record's line. The second test changes the module thresholds on
 * one capture and counts the new records after each call.
 */
#include "diag/FunctionTracer.h"

#include "diag/LogRecord.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Set at run time by TracedOperation before its trace starts, so it always holds the PH_TRACE line
// of the latest call.
std::uint32_t g_tracerLine = 0;

void TracedOperation()
{
    // __LINE__ + 1 is the line of the PH_TRACE below, which is the line the entry record must
    // carry.
    g_tracerLine = __LINE__ + 1;
    PH_TRACE(diag::module::FastCallManager, L"CFastCallMgr::CallFunc");
    PH_LOG(diag::module::FastCallManager, diag::kTrace) << "inside";
}

} // namespace

TEST(FunctionTracerTest, EntryAndExitRecordsSurroundTheOperation)
{
    testsupport::TempDir dir;
    // A threshold of 2 lets through level 2, the level at which the entry, the exit and kTrace are
    // all expected to be written.
    testsupport::LogCapture log(dir.path(), "Fast Call Manager=2");
    ASSERT_TRUE(log.Ready());
    TracedOperation();
    auto records = log.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "==> CFastCallMgr::CallFunc");
    EXPECT_EQ(records[0].line, g_tracerLine);
    EXPECT_EQ(records[1].text, "inside");
    EXPECT_EQ(records[2].text, "<== CFastCallMgr::CallFunc");
    EXPECT_EQ(records[2].line, 0u);
    for (const auto& record : records) {
        EXPECT_EQ(record.level, 2u);
        EXPECT_EQ(record.module, "Fast Call Manager");
        EXPECT_EQ(record.sourceFile, "FunctionTracerTest.cpp");
    }
}

TEST(FunctionTracerTest, TracesOnlyWhenTheThresholdLetsLevelTwoThrough)
{
    testsupport::TempDir dir;
    testsupport::LogCapture log(dir.path(), "*=0");
    ASSERT_TRUE(log.Ready());
    struct Case {
        const char* levels;
        bool traced;
    };
    // Level 2 passes when the threshold t satisfies 1 <= t <= 2. So 0 and 3 write nothing, while
    // "*=2" covers the module through the wildcard line. "paneHost=2" names a different module.
    const Case cases[] = {
        {"Fast Call Manager=0", false}, {"Fast Call Manager=1", true}, {"Fast Call Manager=2", true},
        {"Fast Call Manager=3", false}, {"*=2", true},                 {"paneHost=2", false},
    };
    for (const auto& c : cases) {
        log.SetLevels(c.levels);
        // Records are counted before and after the call, because the capture keeps everything
        // written under earlier thresholds.
        size_t before = log.Records().size();
        TracedOperation();
        // Entry, the record inside and the exit, or nothing.
        EXPECT_EQ(log.Records().size() - before, c.traced ? 3u : 0u) << c.levels;
    }
}
