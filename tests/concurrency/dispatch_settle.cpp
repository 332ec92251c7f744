// Clock::advance settling while other threads serve run loops: it must end as
// soon as nothing can run without time passing, never by its real-time
// guard. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using Dispatch::Queue;
using RealClock = std::chrono::steady_clock;

namespace {

class DispatchSettle : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::drainMainQueue();
        trips_ = Dispatch::guardTrips();
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
    }
    void TearDown() override {
        Dispatch::setGuardHandler(nullptr);
        Dispatch::discardPending();
    }
    void expectNoGuardTrip() { EXPECT_EQ(Dispatch::guardTrips(), trips_); }
    // Advances and answers the real time it took.
    static RealClock::duration timedAdvance(Dispatch::Duration d) {
        const auto start = RealClock::now();
        Clock::advance(d);
        return RealClock::now() - start;
    }
    std::uint64_t trips_ = 0;
};

// A loop thread that blocks in a timed semaphore wait inside one of its items
// cannot run the items queued behind it until the clock reaches the time-out;
// those items must not hold the clock back.
TEST_F(DispatchSettle, ItemsBehindALoopThreadWaitingForTimeDoNotHoldTheClock) {
    Dispatch::RunLoop* loop = nullptr;
    Dispatch::Semaphore ready, never, waited;
    std::atomic<bool> timedOut{false}, behindRan{false};
    std::thread thread([&] {
        loop = &Dispatch::RunLoop::current();
        ready.signal();
        loop->run();
    });
    ASSERT_TRUE(ready.wait());
    loop->perform([&] {
        timedOut = !never.wait(100ms);
        waited.signal();
    });
    Clock::advance(0s);  // the loop thread is in its wait now
    loop->perform([&] { behindRan = true; });

    EXPECT_LT(timedAdvance(200ms), 2s);
    ASSERT_TRUE(waited.wait(1s));
    EXPECT_TRUE(timedOut);
    Clock::advance(0s);
    EXPECT_TRUE(behindRan);
    loop->stop();
    thread.join();
    expectNoGuardTrip();
}

// The same with the main queue served by a thread of its own, as the host
// and the device tests run it, and the clock advanced from a third thread.
TEST_F(DispatchSettle, MainQueueWaitingForTimeDoesNotHoldTheClock) {
    std::atomic<bool> stop{false};
    std::thread mainThread([&] { Dispatch::runMainQueueUntil([&] { return stop.load(); }, 60s); });
    Dispatch::Semaphore started, never;
    std::atomic<int> behind{0};
    Queue::main().async([&] {
        started.signal();
        (void)never.wait(1s);
    });
    ASSERT_TRUE(started.wait(1s));
    for (int i = 0; i < 5; ++i) Queue::main().async([&] { behind.fetch_add(1); });
    for (int step = 0; step < 12; ++step) EXPECT_LT(timedAdvance(100ms), 2s) << step;
    for (int i = 0; i < 1000 && behind.load() < 5; ++i) Clock::advance(0s);
    EXPECT_EQ(behind.load(), 5);
    stop = true;
    mainThread.join();
    expectNoGuardTrip();
}

// A thread that stops serving the main queue with items still queued (its
// predicate turned true first) leaves nothing that anyone can run: an
// advance that was waiting for those items ends at once.
TEST_F(DispatchSettle, AServerLeavingWithItemsQueuedReleasesTheClock) {
    Queue::main().async([] {});
    std::atomic<bool> advancing{false};
    RealClock::duration took{};
    std::thread advancer;
    Dispatch::runMainQueueUntil(
        [&] {
            if (!advancing) {
                advancer = std::thread([&] { took = timedAdvance(1ms); });
                advancing = true;
                // Give the advance time to find the queued item and wait.
                const auto until = RealClock::now() + 100ms;
                while (RealClock::now() < until) std::this_thread::yield();
            }
            return true;
        },
        5s);
    advancer.join();
    EXPECT_LT(took, 2s);
    Dispatch::drainMainQueue();
    expectNoGuardTrip();
}

// Many threads waiting on the clock in every way at once, while the clock
// is advanced in small steps: every step settles without the guard, and
// every wait ends at its time.
TEST_F(DispatchSettle, StressEveryKindOfWaitWhileTheClockAdvances) {
    constexpr int kLoops = 3, kWorkers = 6, kRounds = 200;
    std::vector<std::thread> threads;
    std::vector<Dispatch::RunLoop*> loops(kLoops, nullptr);
    Dispatch::Semaphore loopsReady;
    std::atomic<bool> stopLoops{false};
    for (int l = 0; l < kLoops; ++l)
        threads.emplace_back([&, l] {
            loops[l] = &Dispatch::RunLoop::current();
            loopsReady.signal();
            while (!stopLoops) Dispatch::RunLoop::current().runFor(7ms);
        });
    for (int l = 0; l < kLoops; ++l) ASSERT_TRUE(loopsReady.wait(1s));

    std::atomic<int> finished{0}, late{0};
    for (int w = 0; w < kWorkers; ++w) {
        Queue::global().async([&, w] {
            Dispatch::Semaphore nobody;
            for (int r = 0; r < kRounds; ++r) {
                const auto before = Clock::now();
                const auto wait = std::chrono::milliseconds(1 + (r + w) % 5);
                if (nobody.wait(wait) || Clock::now() - before < wait) late.fetch_add(1);
                Dispatch::RunLoop* loop = loops[(r + w) % kLoops];
                if (r % 3 == 0) {
                    loop->queue().sync([&] {
                        Dispatch::Semaphore inner;
                        (void)inner.wait(2ms);
                    });
                } else {
                    loop->perform([] {});
                }
                if (r % 5 == 0) Queue::main().async([] {});
            }
            finished.fetch_add(1);
        });
    }
    const auto start = RealClock::now();
    for (int step = 0; step < 5000 && finished.load() < kWorkers; ++step) {
        ASSERT_LT(timedAdvance(1ms), 2s) << "step " << step;
        Dispatch::drainMainQueue();
    }
    EXPECT_EQ(finished.load(), kWorkers);
    EXPECT_EQ(late.load(), 0);
    EXPECT_LT(RealClock::now() - start, 60s);
    stopLoops = true;
    Clock::advance(20ms);
    for (auto& t : threads) t.join();
    expectNoGuardTrip();
}

}  // namespace
