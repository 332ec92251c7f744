// The one clock, the main queue, timers, run loops and semaphores, on the
// virtual clock unless a test says otherwise.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using Dispatch::Queue;

namespace {

// Run alone (as ctest does), this is the process's first use of the queues.
TEST(DispatchFirstUse, AdvanceAndDiscardBeforeAnyQueueWasTouched) {
    // No fixture is used, because its SetUp drains the main queue and that would already be a
    // first use.
    Clock::useVirtual();
    Clock::advance(1s);
    Dispatch::discardPending();
    bool ran = false;
    // Queued after the discard, so it has to run: discarding drops what is pending and does not
    // close the queue.
    Queue::main().async([&] { ran = true; });
    Dispatch::drainMainQueue();
    EXPECT_TRUE(ran);
}

// Puts the process-wide clock, guard and main queue into a known state around each test, since
// tests in one process share them.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::setRealTimeGuard(std::nullopt);
        // A guard that trips in a test not expecting it becomes a failure of that test.
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
        // The clock is not reset between tests, so times are measured from this point and not from
        // zero.
        start_ = Clock::now();
    }
    void TearDown() override {
        // Pending work is dropped and not run, because its closures may refer to locals of the
        // test body that has just ended.
        Dispatch::discardPending();
        // A test may have installed a handler that captures its own locals, so it must not stay in
        // place.
        Dispatch::setGuardHandler(nullptr);
        Dispatch::setRealTimeGuard(std::nullopt);
        Clock::useVirtual();
    }
    Dispatch::Duration elapsed() const { return Clock::now() - start_; }
    Clock::time_point start_;
};

TEST_F(DispatchTest, VirtualClockMovesOnlyWhenAdvanced) {
    auto t0 = Clock::now();
    // A real pause shows that the passing of real time does not move the virtual clock.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Clock::now(), t0);
    Clock::advance(1500ms);
    EXPECT_EQ(Clock::now() - t0, 1500ms);
}

TEST_F(DispatchTest, AdvanceOnRealClockIsRefused) {
    Clock::useReal();
    EXPECT_FALSE(Clock::isVirtual());
    EXPECT_THROW(Clock::advance(1s), std::logic_error);
}

TEST_F(DispatchTest, SwitchingClocksNeverGoesBack) {
    // Puts the virtual clock ahead of real time, so a plain switch to the real clock would jump
    // back by about 10 s.
    Clock::advance(10s);
    auto v = Clock::now();
    Clock::useReal();
    EXPECT_GE(Clock::now(), v);
    Clock::useVirtual();
    EXPECT_GE(Clock::now(), v);
}

TEST_F(DispatchTest, AsyncRunsInOrderWhenDrained) {
    std::vector<int> order;
    // The index is captured by value, since the closures run after the loop has ended.
    for (int i = 0; i < 5; ++i) Queue::main().async([&order, i] { order.push_back(i); });
    // Work that queues more work is drained too.
    Queue::main().async([&] { Queue::main().async([&] { order.push_back(99); }); });
    EXPECT_TRUE(order.empty());
    // Seven items: the five numbered ones, the one that queues more work, and the work it queued.
    EXPECT_EQ(Dispatch::drainMainQueue(), 7u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
}

TEST_F(DispatchTest, AfterItemsFireInTimeOrderAtTheirTime) {
    std::vector<std::pair<int, Dispatch::Duration>> fired;
    // The time is read as each item fires, so an advance that jumped to its end before running
    // items would record wrong times.
    auto record = [&](int id) { fired.emplace_back(id, elapsed()); };
    Queue::main().after(3s, [&] { record(3); });
    Queue::main().after(1s, [&] {
        record(1);
        // Scheduled while the clock stands at 1 s: due at 1.5 s, within this advance.
        Queue::main().after(500ms, [&] { record(15); });
    });
    Queue::main().after(2s, [&] { record(2); });
    Queue::main().after(0s, [&] { record(0); });  // no delay: the next turn

    // Stops 1 ms short of the first delayed item, so only the one without a delay has run.
    Clock::advance(999ms);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(0, Dispatch::Duration(0)));

    // 999 ms and 2001 ms make exactly 3 s, which shows that an item due at the very end of an
    // advance still fires.
    Clock::advance(2001ms);
    std::vector<std::pair<int, Dispatch::Duration>> expected{
        {0, 0ms}, {1, 1000ms}, {15, 1500ms}, {2, 2000ms}, {3, 3000ms}};
    EXPECT_EQ(fired, expected);
}

TEST_F(DispatchTest, RepeatingTimerFiresAtFixedRateUntilCancelled) {
    std::vector<Dispatch::Duration> at;
    auto timer = Dispatch::Timer::schedule(Queue::main(), 100ms, true, [&] { at.push_back(elapsed()); });
    Clock::advance(350ms);
    // One advance of 350 ms gives three fires, each at its own due time. The next is due at 400
    // ms.
    EXPECT_EQ(at, (std::vector<Dispatch::Duration>{100ms, 200ms, 300ms}));
    EXPECT_TRUE(timer.isValid());
    timer.cancel();
    EXPECT_FALSE(timer.isValid());
    Clock::advance(1s);
    EXPECT_EQ(at.size(), 3u);
    // A repeating timer with no interval would be due again at the same instant without end, so it
    // is refused when scheduled.
    EXPECT_THROW(Dispatch::Timer::schedule(Queue::main(), 0s, true, [] {}), std::invalid_argument);
}

TEST_F(DispatchTest, OneShotTimerCancelledBeforeItsTimeNeverRuns) {
    bool ran = false, other = false;
    auto timeout = Queue::main().after(5s, [&] { ran = true; });
    auto kept = Queue::main().after(5s, [&] { other = true; });
    Clock::advance(4s);
    timeout.cancel();
    // The clock now stands at 6 s, past both due times. The second timer proves that the first
    // would have fired had it not been cancelled.
    Clock::advance(2s);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(other);
    EXPECT_FALSE(kept.isValid());  // fired
}

TEST_F(DispatchTest, CancelAfterTheFireWasHandedToTheQueueStillSuppressesIt) {
    // The fire is queued on a loop nobody serves yet; cancelling before the
    // loop runs drops it.
    std::atomic<bool> ran{false};
    Dispatch::RunLoop* loop = nullptr;
    Dispatch::Semaphore ready, go;
    // The loop belongs to this thread, so the thread must stay alive while the test uses the
    // pointer. The pointer is written before ready is signalled and read only after the wait.
    std::thread t([&] {
        loop = &Dispatch::RunLoop::current();
        ready.signal();
        // Holds the thread without serving its loop, so that the fire stays queued while it is
        // cancelled.
        go.wait();
        loop->drain();
    });
    ASSERT_TRUE(ready.wait());
    auto timer = loop->performAfter(1s, [&] { ran = true; });
    Clock::advance(1s);
    timer.cancel();
    go.signal();
    t.join();
    EXPECT_FALSE(ran);
}

TEST_F(DispatchTest, TimedSemaphoreWaitEndsWhenTheClockPassesIt) {
    Dispatch::Semaphore sem;
    std::atomic<int> state{0};  // 0 waiting, 1 signalled, 2 timed out
    Queue::global().async([&] { state = sem.wait(5s) ? 1 : 2; });
    // 4.9 s is short of the 5 s time-out; the next 200 ms bring the clock to 5.1 s.
    Clock::advance(4900ms);
    EXPECT_EQ(state.load(), 0);
    Clock::advance(200ms);  // the waiting item has finished when advance returns
    EXPECT_EQ(state.load(), 2);

    // A signal beats the time-out; the waiter resumes at the signal's time.
    std::atomic<std::int64_t> resumedAt{-1};
    auto base = Clock::now();
    Queue::global().async([&] {
        state = sem.wait(5s) ? 1 : 2;
        resumedAt = (Clock::now() - base).count();
    });
    // The signal is itself a timed item that fires on the way through the 10 s advance, 4 s before
    // the waiter would time out.
    Queue::main().after(1s, [&] { sem.signal(); });
    Clock::advance(10s);
    EXPECT_EQ(state.load(), 1);
    // The waiter reads 1 s and not 10 s, so the clock stands still until a woken worker has
    // finished or blocked again.
    EXPECT_EQ(resumedAt.load(), std::chrono::nanoseconds(1s).count());
}

TEST_F(DispatchTest, SemaphoreCountsSignalsAndServesWaitersInOrder) {
    Dispatch::Semaphore sem(2);
    EXPECT_TRUE(sem.wait(0s));
    EXPECT_TRUE(sem.wait(0s));
    // The starting count of 2 is used up. A wait of zero length only tries the semaphore and fails
    // at once.
    EXPECT_FALSE(sem.wait(0s));
    sem.signal();
    // The signal came before this wait and was kept in the count, so a wait without a time-out
    // returns immediately.
    EXPECT_TRUE(sem.wait());

    std::mutex m;
    std::vector<int> woke;
    for (int i = 0; i < 3; ++i) {
        Queue::global().async([&, i] {
            sem.wait();
            std::lock_guard<std::mutex> g(m);
            woke.push_back(i);
        });
        Clock::advance(0s);  // settles: waiter i is blocked before the next starts
    }
    for (int i = 0; i < 3; ++i) {
        // One signal at a time, with a settle after each, makes the recorded order the order of
        // waking. Signalling all three together would let the workers race for the mutex.
        sem.signal();
        Clock::advance(0s);
    }
    EXPECT_EQ(woke, (std::vector<int>{0, 1, 2}));
}

TEST_F(DispatchTest, RealTimeGuardEndsAWaitNobodyEnds) {
    std::vector<std::string> trips;
    // Replaces the fixture's handler, which would report the expected trip as a failure.
    Dispatch::setGuardHandler([&](const char* what) { trips.emplace_back(what); });
    // The guard counts real time: nobody advances the virtual clock here, so no virtual limit
    // could end the wait.
    Dispatch::setRealTimeGuard(30ms);
    // The counter covers the whole process, so only its increase is compared.
    auto before = Dispatch::guardTrips();
    Dispatch::Semaphore sem;
    auto realStart = std::chrono::steady_clock::now();
    // A wait ended by the guard returns false, the same answer as a time-out.
    EXPECT_FALSE(sem.wait());
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, 30ms);
    EXPECT_EQ(Dispatch::guardTrips(), before + 1);
    ASSERT_EQ(trips.size(), 1u);
    EXPECT_NE(trips[0].find("Semaphore"), std::string::npos);
}

TEST_F(DispatchTest, RunLoopOnItsOwnThreadRunsWorkAndTimers) {
    Dispatch::RunLoop* loop = nullptr;
    Dispatch::Semaphore ready;
    std::thread::id loopThread;
    std::thread t([&] {
        loop = &Dispatch::RunLoop::current();
        loopThread = std::this_thread::get_id();
        ready.signal();
        loop->run();
    });
    ASSERT_TRUE(ready.wait());

    std::vector<Dispatch::Duration> ticks;
    std::atomic<bool> wrongThread{false};
    // The plain vector is filled on the loop's thread and read here only after advance has
    // settled, so it needs no lock.
    auto poll = loop->scheduleTimer(100ms, true, [&] {
        if (std::this_thread::get_id() != loopThread) wrongThread = true;
        ticks.push_back(elapsed());
    });
    Clock::advance(350ms);  // settles: each tick has run on the loop's thread
    EXPECT_EQ(ticks, (std::vector<Dispatch::Duration>{100ms, 200ms, 300ms}));
    EXPECT_FALSE(wrongThread);
    poll.cancel();

    int value = 0;
    // sync returns after the item has run on the other thread, so a plain int is enough.
    loop->queue().sync([&] { value = 42; });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(loop->queue().isCurrent());
    // run() has no time limit of its own; without the stop the join below would wait forever.
    loop->stop();
    t.join();
}

// stopAll() ends every frame running (each once control is back in it),
// while a frame entered afterwards runs as usual, so the work under way can
// finish.
TEST_F(DispatchTest, StopAllEndsEveryFrameRunning) {
    Dispatch::RunLoop* loop = nullptr;
    Dispatch::Semaphore ready, outerReturned;
    std::vector<std::string> steps;  // touched on the loop's thread only, read after it ends
    std::thread t([&] {
        loop = &Dispatch::RunLoop::current();
        ready.signal();
        loop->run();
        steps.push_back("outer returned");
        outerReturned.signal();
    });
    ASSERT_TRUE(ready.wait());
    // This item runs inside the outer run(), so the runFor it starts is a second frame nested in
    // the first.
    loop->perform([&] {
        // Queued before the inner frame begins, so it is the inner frame that runs it, with both
        // frames active.
        loop->perform([&] { loop->stopAll(); });
        // An hour on a clock nobody advances: only stopAll can end this frame.
        loop->runFor(std::chrono::hours(1));
        steps.push_back("inner returned");
        bool later = false;
        loop->perform([&] { later = true; });
        // This frame starts after stopAll, so it must run its work and not end at once. The outer
        // frame is still marked to end and returns when this item is done.
        EXPECT_TRUE(loop->runUntil([&] { return later; }, 1s));
        steps.push_back("a later frame ran its work");
    });
    const bool returned = outerReturned.wait(5s);
    if (!returned) loop->stop();  // the outer frame: let the thread end
    t.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(steps, (std::vector<std::string>{"inner returned", "a later frame ran its work", "outer returned"}));
}

TEST_F(DispatchTest, RunForOnTheVirtualClockEndsWhenAdvancedPastIt) {
    std::atomic<bool> done{false};
    Dispatch::Semaphore started;
    std::thread t([&] {
        // The item can run only when runFor serves the loop, so the signal proves that the run has
        // begun and its second is being counted before the clock moves.
        Dispatch::RunLoop::current().perform([&] { started.signal(); });  // the loop began
        Dispatch::RunLoop::current().runFor(1s);
        done = true;
    });
    ASSERT_TRUE(started.wait());
    Clock::advance(900ms);
    EXPECT_FALSE(done);
    // 900 ms and 100 ms make exactly the 1 s asked for; reaching the limit is enough to end the
    // run.
    Clock::advance(100ms);
    t.join();
    EXPECT_TRUE(done);
}

// A run for a time with a condition: it ends at the item that makes the
// condition true, without the clock moving; while it stays false the run
// lasts its time on the clock, as a plain runFor does.
TEST_F(DispatchTest, RunForWithAConditionEndsOnceItHoldsOrWhenItsTimeIsUp) {
    std::atomic<int> phase{0};
    // early and late start with the opposite of the expected answer, so a result that was not
    // stored makes the test fail.
    std::atomic<bool> met{false}, early{false}, late{true};
    std::atomic<Clock::rep> earlyTook{-1};
    Dispatch::Semaphore started;
    Dispatch::RunLoop* loop = nullptr;
    std::thread t([&] {
        loop = &Dispatch::RunLoop::current();
        loop->perform([&] { started.signal(); });
        const auto at = Clock::now();
        early = loop->runFor(1s, [&] { return met.load(); });
        earlyTook = (Clock::now() - at).count();
        phase = 1;
        late = loop->runFor(1s, [] { return false; });
        phase = 2;
    });
    ASSERT_TRUE(started.wait());
    Clock::advance(300ms);
    EXPECT_EQ(phase, 0);
    // The flag is set by an item on the loop, because the condition is looked at again after an
    // item has run.
    loop->perform([&] { met = true; });
    Clock::advance(0ms);  // settles: the loop ran the item, saw the condition and returned
    // Waits in real time, up to about 2 s, for the thread to store its results. Advancing the
    // virtual clock instead would spoil the 300 ms measured below.
    for (int i = 0; i < 2000 && phase == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(phase, 1);
    EXPECT_TRUE(early);
    EXPECT_EQ(Dispatch::Duration(earlyTook.load()), 300ms) << "ended without the clock moving on";

    // The second run began at 300 ms and so ends at 1300 ms. This advance stops at 1200 ms and the
    // next one reaches the end.
    Clock::advance(900ms);
    EXPECT_EQ(phase, 1) << "a false condition runs the whole time";
    Clock::advance(100ms);
    t.join();
    EXPECT_EQ(phase, 2);
    // The answer tells the two endings apart: true when the condition held, false when the time
    // ran out.
    EXPECT_FALSE(late);
}

TEST_F(DispatchTest, SyncFromAnotherThreadRunsOnTheMainQueue) {
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    std::thread t([&] {
        Queue::main().sync([&] { ranOn = std::this_thread::get_id(); });
        finished = true;
    });
    // The main thread has to serve its queue while the other thread waits in sync. Joining
    // straight away would leave each waiting for the other.
    EXPECT_TRUE(Dispatch::runMainQueueUntil([&] { return finished.load(); }, 5s));
    t.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(Dispatch::isMainThread());
    // On the main thread itself sync runs inline instead of deadlocking.
    int inline_ = 0;
    Queue::main().sync([&] { inline_ = 1; });
    EXPECT_EQ(inline_, 1);
}

TEST_F(DispatchTest, RealClockDelaysAndTimeOutsTakeRealTime) {
    // From here on delays are real, so the lower bounds are checked against steady_clock. TearDown
    // puts the virtual clock back.
    Clock::useReal();
    Dispatch::Semaphore sem;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sem.wait(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

    std::atomic<bool> fired{false};
    start = std::chrono::steady_clock::now();
    Queue::main().after(20ms, [&] { fired = true; });
    // The delayed item runs on the main queue, so this thread has to serve the queue until it has
    // fired and not just sleep. The 5 s limit keeps a lost item from hanging the test.
    EXPECT_TRUE(Dispatch::runMainQueueUntil([&] { return fired.load(); }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(DispatchDuration, SecondsAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The upper limit when the caller gives none.
    const Dispatch::Duration year = std::chrono::hours(24 * 365);
    // NaN compares false with every number, so a plain range check would let it through. 9.3e9 s
    // is just beyond the roughly 9.22e9 s that a signed 64-bit count of nanoseconds can hold, so
    // the clamp has to come before the conversion to an integer.
    struct Case {
        double seconds;
        Dispatch::Duration expected;
    } cases[] = {
        {nan, 0s},   {-1.0, 0s},    {-inf, 0s},  {0.0, 0s},     {2.5, 2500ms},
        {1e-9, 1ns}, {1e300, year}, {inf, year}, {9.3e9, year},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Dispatch::durationFromSeconds(c.seconds), c.expected) << c.seconds;
    }
    // The second argument replaces the limit of a year: 10 s with a limit of 5 s gives 5 s.
    EXPECT_EQ(Dispatch::durationFromSeconds(10, 5s), 5s);
}

}  // namespace
