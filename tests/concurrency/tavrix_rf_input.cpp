// Chip input reaching the RC663 driver in pieces from other threads while
// card exchanges wait for their answers, and card detections among them: the
// pieces must be parsed in the order they came, each answer must reach its
// own exchange whole. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/rf/RFWrapper.h"
#include "Tavrix/Library/rf/rc663.h"
#include "Tavrix/Library/rf/rf.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers every frame with an answer whose payload repeats the frame's last
// byte, fed byte by byte from a thread of its own; every tenth answer has a
// card-detection event of a protocol no card layer serves in front of it.
struct PiecemealChip : RFCommDelegate, RFWrapperDelegate {
    std::atomic<int> detected{0};
    std::mutex m;
    std::vector<std::thread> feeders;
    int frames = 0;

    int rc663Write(std::span<const std::uint8_t> bytes) override {
        Bytes input;
        {
            std::lock_guard g(m);
            if (++frames % 10 == 0) input = {0x80, 0x07, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
        }
        const std::uint8_t tag = bytes.back();
        input.insert(input.end(), {0x00, 0x00, 0x00, 40});
        input.insert(input.end(), 40, tag);
        std::lock_guard g(m);
        feeders.emplace_back([input] {
            for (std::uint8_t b : input) RFWrapper::dataAvaiable(Bytes{b});
        });
        return 0;
    }
    bool rfCardDetected(int) override {
        ++detected;
        return true;
    }
    void join() {
        std::lock_guard g(m);
        for (auto& t : feeders) t.join();
        feeders.clear();
    }
};

TEST(RfInput, PiecesAreParsedInOrder) {
    Dispatch::Clock::useVirtual();
    auto chip = std::make_shared<PiecemealChip>();
    RFWrapper::setCommDelegate(chip);
    RFWrapper::setDelegate(chip);
    RFWrapper::setReaderType(RFWrapper::kReaderRC663);
    rc663ResetForTesting();
    rf::rfInit();

    // Two threads exchange in turns (the driver takes one exchange at a time).
    std::atomic<int> wrong{0};
    auto exchanges = [&](std::uint8_t first) {
        for (int i = 0; i < 40; ++i) {
            const std::uint8_t tag = static_cast<std::uint8_t>(first + i);
            Bytes answer;
            const int result = rc663Transceive(1, Bytes{0x30, tag}, 0, answer);
            if (result != 0 || answer != Bytes(40, tag)) ++wrong;
        }
    };
    std::atomic<int> finished{0};
    std::thread a([&] {
        exchanges(0);
        ++finished;
    }),
        b([&] {
            exchanges(100);
            ++finished;
        });
    // The clock moves on only when nothing answers: a lost answer ends its
    // exchange with the time-out rather than stopping the test.
    for (int i = 0; i < 2000 && finished < 2; ++i)
        if (!Dispatch::runMainQueueUntil([&] { return finished == 2; }, std::chrono::milliseconds(5)))
            Dispatch::Clock::advance(std::chrono::milliseconds(100));
    a.join();
    b.join();
    chip->join();
    EXPECT_EQ(wrong, 0);
    // The events of an unknown protocol are not set up; each resumed the
    // loop with an exchange of its own, answered like the others.
    for (int i = 0; i < 100 && chip->detected == 0; ++i) Dispatch::drainMainQueue();
    EXPECT_EQ(chip->detected, 0);
    RFWrapper::setCommDelegate(nullptr);
    RFWrapper::setDelegate(nullptr);
}

}  // namespace
