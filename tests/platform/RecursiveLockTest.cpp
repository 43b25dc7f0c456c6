/*
 * Checks RecursiveLock in two ways: an owner can take it again while other threads wait until
 * every taking is released, and nested takings on several threads still give mutual exclusion.
 */
#include "platform/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(RecursiveLock, OwnerTakesItAgainAndOthersWaitUntilEveryTakingIsReleased)
{
    RecursiveLock lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.HeldByCurrentThread());

    std::atomic<bool> tried{false};
    std::atomic<bool> otherGotIt{false};
    // Starts as true, so the final EXPECT_FALSE passes only if try_lock really ran and failed
    // while the lock was held twice.
    bool otherTry = true;
    std::thread other([&] {
        otherTry = lock.try_lock();
        tried = true;
        std::lock_guard<RecursiveLock> guard(lock);
        EXPECT_TRUE(lock.HeldByCurrentThread());
        otherGotIt = true;
    });
    // Spins until the other thread has tried, so the unlocks below happen only after its try_lock.
    while (!tried.load())
        std::this_thread::yield();
    // The first release drops the hold count from two to one, and the lock is still owned.
    lock.unlock();
    // Still held once: the other thread cannot have it yet.
    EXPECT_TRUE(lock.HeldByCurrentThread());
    EXPECT_FALSE(otherGotIt.load());
    // Only this second release frees the lock, which lets the other thread's guard succeed before
    // join returns.
    lock.unlock();
    other.join();
    EXPECT_FALSE(otherTry);
    EXPECT_TRUE(otherGotIt.load());
    EXPECT_FALSE(lock.HeldByCurrentThread());
}

TEST(RecursiveLock, GuardsACounterAcrossThreadsWithNestedTakings)
{
    RecursiveLock lock;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<RecursiveLock> outer(lock);
                long seen = counter;
                std::lock_guard<RecursiveLock> inner(lock);
                // The read and the write sit under the outer taking, so the final count reaches 4
                // × 5000 = 20000 only if no other thread gets in between.
                counter = seen + 1;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}
