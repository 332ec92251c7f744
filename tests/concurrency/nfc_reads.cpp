// Reads of the phone's NFC reader started at the same instant: the guard
// lets exactly one of them open a session and refuses the other at once.
// Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Platform/CoreNFC/NFCSimulation.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Nfc/NFCReader.h"

namespace {

using CoreNFC::NFCSimulation;

bool ready(std::future<Result>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

TEST(NfcReadsConcurrency, OfTwoReadsStartedTogetherOneIsRefused) {
    Dispatch::Clock::useVirtual();
    Dispatch::discardPending();
    NFCSimulation::reset();
    const std::uint64_t trips = Dispatch::guardTrips();
    auto reader = NFCReader::init("iPhone", DeviceType::iPhone);

    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> waiting{0};
        std::atomic<bool> go{false};
        auto start = [&] {
            ++waiting;
            while (!go) std::this_thread::yield();
            return reader->read(ReadMode::Multiple, ReadType::None);
        };
        auto a = std::async(std::launch::async, start);
        auto b = std::async(std::launch::async, start);
        while (waiting < 2) std::this_thread::yield();
        go = true;

        // One answers at once; the other reads until the user cancels.
        ASSERT_TRUE(Dispatch::runMainQueueUntil([&] {
            return (ready(a) || ready(b)) && NFCSimulation::sessionReading();
        })) << "round "
            << round;
        EXPECT_TRUE(NFCSimulation::cancel());
        ASSERT_TRUE(Dispatch::runMainQueueUntil([&] { return ready(a) && ready(b); })) << "round " << round;
        const Result ra = a.get(), rb = b.get();
        const Result refused{-80, "A read is already in progress"};
        EXPECT_TRUE((ra == refused) != (rb == refused)) << "round " << round << ": " << ra.text << " / " << rb.text;
        EXPECT_EQ((ra == refused ? rb : ra).code, 0) << "round " << round;
    }
    EXPECT_EQ(NFCSimulation::sessionsBegun(), std::size_t(kRounds));
    EXPECT_EQ(Dispatch::guardTrips(), trips);
    Dispatch::drainMainQueue();
    NFCSimulation::reset();
}

}  // namespace
