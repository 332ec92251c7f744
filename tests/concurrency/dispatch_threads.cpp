// Many threads against the main queue, semaphores and timers at once; run
// under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using Dispatch::Queue;

namespace {

TEST(DispatchThreads, ManyThreadsPostingToTheMainQueue) {
    Clock::useReal();
    constexpr int kThreads = 8, kEach = 2000;
    std::vector<std::vector<int>> seen(kThreads);  // touched on the main queue only
    std::atomic<int> total{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                Queue::main().async([&, t, i] {
                    seen[t].push_back(i);
                    total.fetch_add(1);
                });
            }
        });
    }
    EXPECT_TRUE(Dispatch::runMainQueueUntil([&] { return total.load() == kThreads * kEach; }, 30s));
    for (auto& p : posters) p.join();
    Dispatch::drainMainQueue();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);  // each poster's order kept
    }
}

TEST(DispatchThreads, SemaphoresAcrossThreads) {
    Clock::useReal();
    // Ping-pong between two pool items.
    constexpr int kRounds = 2000;
    Dispatch::Semaphore ping, pong, done;
    int shared = 0;  // handed back and forth; the semaphores order every access
    Queue::global().async([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_TRUE(ping.wait(10s));
            ++shared;
            pong.signal();
        }
        done.signal();
    });
    for (int i = 0; i < kRounds; ++i) {
        ++shared;
        ping.signal();
        ASSERT_TRUE(pong.wait(10s));
    }
    ASSERT_TRUE(done.wait(10s));
    EXPECT_EQ(shared, 2 * kRounds);

    // Many signallers, one counter: no signal is lost.
    constexpr int kSignallers = 16, kEach = 500;
    Dispatch::Semaphore counted;
    std::vector<std::thread> threads;
    for (int t = 0; t < kSignallers; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) counted.signal();
        });
    for (int i = 0; i < kSignallers * kEach; ++i) ASSERT_TRUE(counted.wait(10s));
    for (auto& t : threads) t.join();
    EXPECT_FALSE(counted.wait(0s));
}

TEST(DispatchThreads, TimersScheduledAndCancelledFromManyThreadsWhileTheClockAdvances) {
    Clock::useVirtual();
    Dispatch::drainMainQueue();
    constexpr int kThreads = 6, kEach = 300;
    std::vector<std::atomic<int>> fires(kThreads * kEach);
    std::vector<std::vector<Dispatch::Timer>> timers(kThreads);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                int id = t * kEach + i;
                auto queue = (i % 2) ? Queue::main() : Queue::global();
                timers[t].push_back(
                    queue.after(std::chrono::milliseconds(1 + i % 50), [&fires, id] { fires[id].fetch_add(1); }));
                if (i % 3 == 0) timers[t].back().cancel();
            }
        });
    }
    std::thread advancer([&] {
        // Not the main thread: main-queue fires wait for the main thread below.
        while (!stop.load()) Clock::advance(1ms);
    });
    for (auto& t : threads) t.join();
    // Everything is scheduled; advance well past the longest delay.
    stop = true;
    advancer.join();
    Clock::advance(100ms);
    Dispatch::drainMainQueue();
    Dispatch::Semaphore flushed;
    Queue::global().async([&] { flushed.signal(); });
    ASSERT_TRUE(flushed.wait());
    Clock::advance(0s);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            // A cancel can only lose the race against a fire that already ran.
            int got = fires[t * kEach + i].load();
            if (i % 3 == 0) {
                EXPECT_LE(got, 1) << t << "/" << i;
            } else {
                EXPECT_EQ(got, 1) << t << "/" << i;
            }
        }
    }
}

}  // namespace
