// The host program's threads: the main queue on the main thread while the
// calls run on a thread of their own, and the end of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Host/HostSession.h"

using namespace std::chrono_literals;

// Work still queued when the calls end runs before the main queue stops,
// and the run answers the calls' status.
TEST(HostMainQueue, QueuedWorkRunsBeforeTheRunEnds) {
    Dispatch::Clock::useReal();
    bool ran = false;
    const int status = host::runWithMainQueue([&] {
        Dispatch::Queue::main().async([&] { ran = true; });
        return 1;
    });
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(ran);
}

// A main thread held by work that does not end soon does not keep the host
// from exiting, with the calls' status, half a second after the calls.
TEST(HostMainQueue, ExitsWhenTheMainThreadDoesNotComeBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            Dispatch::Clock::useReal();
            host::runWithMainQueue([] {
                Dispatch::Queue::main().async([] {
                    Dispatch::Semaphore never;
                    (void)never.wait(20s);
                });
                return 3;
            });
            std::exit(99);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}
