// Threads: page hosts on two UI threads run at the same time, so a page stuck in script holds up only
// its own thread.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace browsertest;

namespace {

TEST(ThreadingTest, APageStuckInScriptDoesNotStallAnotherThreadsPage)
{
    std::atomic<bool> stuckStarted{false};
    std::atomic<bool> released{false};
    std::atomic<bool> stuckDone{false};
    std::string loops;
    std::thread stuck([&] {
        // The page spins in script until this test releases it (or its time limit, a guard, ends it).
        os::ui::DispatchTable table;
        table.Add(L"released", {}, VT_BOOL, [&](const std::vector<os::ui::Variant>&) { return os::ui::Variant::Bool(released.load()); });
        PageHarness page;
        page.host.SetExternal(&table);
        page.host.SetScriptTimeLimit(kGuard);
        ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
        stuckStarted = true;
        loops = page.Eval("var n = 0; while (!external.released()) n++; n > 0");
        stuckDone = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return stuckStarted.load(); }));
    // While the other thread's page spins, this thread loads, runs and paints a page of its own.
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("order.html")));
    EXPECT_EQ(page.Eval("trail.length"), "6");
    auto pixels = page.Paint(0xFF000000);
    EXPECT_EQ(page.Pixel(pixels, 0, 0), 0xFF000000u);
    EXPECT_FALSE(stuckDone.load());
    released = true;
    stuck.join();
    EXPECT_EQ(loops, "true");
}

} // namespace
