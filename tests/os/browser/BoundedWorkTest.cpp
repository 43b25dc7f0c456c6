// Work run within a budget: what finishes in time is waited for, what overruns is left to finish on its
// own, and while too much overruns no more is started.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "os/browser/BoundedWork.h"

using os::browser::BoundedWork;

namespace {

TEST(BoundedWorkTest, OverrunningWorkIsLeftBehindAndBoundsWhatStarts)
{
    BoundedWork work(1);
    int result = 0;
    EXPECT_EQ(work.Run([&] { result = 42; }, std::chrono::seconds(20)), BoundedWork::Outcome::Finished);
    EXPECT_EQ(result, 42);

    // Work held until the test lets it go overruns any budget.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    EXPECT_EQ(work.Run([released] { released.wait(); }, std::chrono::milliseconds(10)), BoundedWork::Outcome::Overran);
    EXPECT_EQ(work.Overrunning(), 1);
    bool started = false;
    EXPECT_EQ(work.Run([&] { started = true; }, std::chrono::seconds(20)), BoundedWork::Outcome::Refused);
    EXPECT_FALSE(started);

    release->set_value();
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (work.Overrunning() > 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(work.Overrunning(), 0);
    EXPECT_EQ(work.Run([&] { started = true; }, std::chrono::seconds(20)), BoundedWork::Outcome::Finished);
    EXPECT_TRUE(started);
}

} // namespace
