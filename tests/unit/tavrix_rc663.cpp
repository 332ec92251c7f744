// The RC663 driver against a scripted chip (a transport that answers each
// frame as the test says, through the RF session's input): the frames it
// sends, the answers and their codes, the time-out, input in pieces and past
// the buffer, and card detection events. On the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/rf/RFWrapper.h"
#include "Tavrix/Library/rf/rc663.h"
#include "Tavrix/Library/rf/rf.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Answers every frame with the next scripted input pieces (none: silence).
struct ScriptedChip : RFCommDelegate, RFWrapperDelegate {
    std::mutex m;
    std::vector<Bytes> frames;
    std::deque<std::vector<Bytes>> replies;
    std::vector<int> detected;

    int rc663Write(std::span<const std::uint8_t> bytes) override {
        std::vector<Bytes> pieces;
        {
            std::lock_guard g(m);
            frames.emplace_back(bytes.begin(), bytes.end());
            if (!replies.empty()) {
                pieces = std::move(replies.front());
                replies.pop_front();
            }
        }
        for (Bytes& piece : pieces) RFWrapper::dataAvaiable(std::move(piece));
        return 0;
    }
    bool rfCardDetected(int index) override {
        std::lock_guard g(m);
        detected.push_back(index);
        return true;
    }
    void reply(std::vector<Bytes> pieces) {
        std::lock_guard g(m);
        replies.push_back(std::move(pieces));
    }
    // An answer frame: 00, status, length, payload.
    static Bytes answer(std::uint8_t status, Bytes payload = {}) {
        Bytes f(4 + payload.size());
        f[1] = status;
        f[2] = static_cast<std::uint8_t>(payload.size() >> 8);
        f[3] = static_cast<std::uint8_t>(payload.size());
        std::copy(payload.begin(), payload.end(), f.begin() + 4);
        return f;
    }
    bool answered() {
        std::lock_guard g(m);
        return replies.empty();
    }
    Bytes lastFrame() {
        std::lock_guard g(m);
        return frames.empty() ? Bytes{} : frames.back();
    }
    std::size_t detections() {
        std::lock_guard g(m);
        return detected.size();
    }
};

// Lets the serial input queue and the detection queue run, until `done`
// holds: 1 ms of virtual time for up to 5 ms of real time, so that a loaded
// machine still gets an exchange answered well within its virtual time-out
// (2 s of virtual time at the most).
bool settle(const std::function<bool()>& done = [] { return true; }) {
    for (int i = 0; i < 2000; ++i) {
        Dispatch::Clock::advance(1ms);
        if (Dispatch::runMainQueueUntil(done, 5ms) && i >= 20) return true;
    }
    return done();
}

class RC663 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Dispatch::Clock::useVirtual(); }
    void SetUp() override {
        chip = std::make_shared<ScriptedChip>();
        RFWrapper::setCommDelegate(chip);
        RFWrapper::setDelegate(chip);
        RFWrapper::setReaderType(RFWrapper::kReaderRC663);
        rc663ResetForTesting();
        // Start: the identity comes in the start's answer.
        chip->reply({ScriptedChip::answer(0, {0x06, 0x63, 0x01, 0x03})});
        ASSERT_EQ(rc663Init(0x21, 300, 0), 0);
    }
    void TearDown() override {
        settle();
        RFWrapper::setCommDelegate(nullptr);
        RFWrapper::setDelegate(nullptr);
    }
    std::shared_ptr<ScriptedChip> chip;
};

TEST_F(RC663, StartAndIdentity) {
    EXPECT_EQ(chip->frames.front(), (Bytes{0x00, 0x10, 0x00, 0x06, 0x00, 0x21, 0x01, 0x2C, 0x00, 0x00}));
    int device = 0, version = 0;
    EXPECT_EQ(rc663GetIdent(&device, &version), 0);
    EXPECT_EQ(device, 0x0663);
    EXPECT_EQ(version, 259);
    EXPECT_EQ(chip->frames.size(), 1u) << "known from the start";
    // An older firmware answers the start without it: the driver asks.
    rc663ResetForTesting();
    chip->reply({ScriptedChip::answer(0)});
    chip->reply({ScriptedChip::answer(0, {0x06, 0x63, 0x01, 0x00})});
    ASSERT_EQ(rc663Init(0x21, 300, 0), 0);
    EXPECT_EQ(chip->lastFrame(), (Bytes{0x00, 0x11, 0x00, 0x00}));
    EXPECT_EQ(rc663IdentVersion(), 256);
}

TEST_F(RC663, CardFramesAnswersAndCodes) {
    Bytes answer;
    // Raw ISO 14443 frames go without their 00 mark.
    chip->reply({ScriptedChip::answer(0, {0x05, 0x78})});
    ASSERT_EQ(rc663Transceive(1, Bytes{0x00, 0xE0, 0x80}, 0, answer), 0);
    EXPECT_EQ(chip->lastFrame(), (Bytes{0x01, 0x02, 0x00, 0x02, 0xE0, 0x80}));
    EXPECT_EQ(answer, (Bytes{0x05, 0x78}));
    // ISO 15693 keeps its first byte; firmware 259 transmits with 09.
    chip->reply({ScriptedChip::answer(0, {0x00})});
    ASSERT_EQ(rc663Transmit(3, Bytes{0x62, 0x21}, answer), 0);
    EXPECT_EQ(chip->lastFrame(), (Bytes{0x03, 0x09, 0x00, 0x02, 0x62, 0x21}));
    // A status is minus the code.
    chip->reply({ScriptedChip::answer(3)});
    EXPECT_EQ(rc663Transceive(1, Bytes{0x30, 0x04}, 0, answer), -3);
    chip->reply({ScriptedChip::answer(6)});
    EXPECT_EQ(rc663Transceive(1, Bytes{0x30, 0x04}, 0, answer), -6);
    // An answer in pieces, even a header cut short, is taken whole.
    chip->reply({{0x00}, {0x00, 0x00}, {0x03, 0xAA}, {0xBB, 0xCC}});
    ASSERT_EQ(rc663Transceive(1, Bytes{0x30, 0x04}, 0, answer), 0);
    EXPECT_EQ(answer, (Bytes{0xAA, 0xBB, 0xCC}));
}

TEST_F(RC663, NoAnswerTimesOutAfterASecond) {
    std::atomic<bool> started{false}, done{false};
    int result = 0;
    Dispatch::Duration took{};
    std::thread exchange([&] {
        Bytes answer;
        const auto start = Dispatch::Clock::now();
        started = true;
        result = rc663Transceive(1, Bytes{0x30, 0x04}, 0, answer);
        took = Dispatch::Clock::now() - start;
        done = true;
    });
    while (!started) std::this_thread::yield();
    const auto begin = Dispatch::Clock::now();
    for (int i = 0; i < 1000 && !done; ++i) {
        // Real time for the exchange to reach its wait before the clock moves,
        // and, once its time-out has come, to notice it.
        Dispatch::runMainQueueUntil([&] { return done.load(); }, 1ms);
        if (!done && Dispatch::Clock::now() - begin >= 1000ms)
            Dispatch::runMainQueueUntil([&] { return done.load(); }, 2000ms);
        if (!done) Dispatch::Clock::advance(5ms);
    }
    exchange.join();
    EXPECT_EQ(result, -6);
    EXPECT_GE(took, 1000ms);
    EXPECT_LE(took, 1010ms);
    // A late answer of that exchange does not pass for the next one's.
    RFWrapper::dataAvaiable(ScriptedChip::answer(0, {0x01}));
    ASSERT_TRUE(settle([] { return rc663QueuedAnswers() == 1; }));
    chip->reply({ScriptedChip::answer(0, {0x02})});
    Bytes answer;
    ASSERT_EQ(rc663Transceive(1, Bytes{0x30, 0x04}, 0, answer), 0);
    EXPECT_EQ(answer, (Bytes{0x02}));
}

TEST_F(RC663, InputPastTheBufferIsDroppedAndTheNextFrameTaken) {
    // A frame that declares more than the buffer holds, and bytes beyond it.
    RFWrapper::dataAvaiable(Bytes{0x00, 0x00, 0x01, 0x10});
    RFWrapper::dataAvaiable(Bytes(300, 0xEE));
    settle();
    chip->reply({ScriptedChip::answer(0, {0x42})});
    Bytes answer;
    ASSERT_EQ(rc663Transceive(1, Bytes{0x30, 0x04}, 0, answer), 0);
    EXPECT_EQ(answer, (Bytes{0x42}));
}

TEST(RC663InputBuffer, AFrameThatFillsTheBufferExactlyIsTaken) {
    // 4 header bytes and 258 payload bytes: all 262 the buffer holds, as
    // one piece and cut at either end; one byte more is dropped, and the
    // frame after it taken.
    Bytes full{0x00, 0x00, 0x01, 0x02};
    for (int i = 0; i < 258; ++i) full.push_back(static_cast<std::uint8_t>(i));
    ASSERT_EQ(full.size(), RC663Input::kCapacity);
    for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{261}}) {
        RC663Input input;
        std::vector<RC663Frame> frames;
        if (cut > 0) input.feed(std::span(full).first(cut), frames);
        input.feed(std::span(full).subspan(cut), frames);
        ASSERT_EQ(frames.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(frames[0].payload, Bytes(full.begin() + 4, full.end())) << "cut at " << cut;
        EXPECT_EQ(input.held(), 0u);
    }
    RC663Input input;
    std::vector<RC663Frame> frames;
    Bytes over{0x00, 0x00, 0x01, 0x03};
    over.resize(4 + 259, 0xEE);
    input.feed(over, frames);
    input.feed(Bytes{0x00, 0x00, 0x00, 0x01, 0x42}, frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, (Bytes{0x42}));
}

TEST_F(RC663, DetectionEventsBecomeCards) {
    // ISO 14443-A: ATQA (first byte high), SAK, UID.
    RFWrapper::dataAvaiable(Bytes{0x80, 0x01, 0x00, 0x07, 0x04, 0x00, 0x08, 0xDE, 0xAD, 0xBE, 0xEF});
    settle([&] { return chip->detections() == 1; });
    ASSERT_EQ(chip->detections(), 1u);
    const rf::Card card = rf::rfCard(chip->detected[0]);
    EXPECT_EQ(card.type, rf::kCardMifareClassic1K);
    EXPECT_EQ(card.atqa, 0x0400);
    EXPECT_EQ(Bytes(card.uidBytes().begin(), card.uidBytes().end()), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(rf::rfNextCardIndex(), 1);
    // A card that cannot be set up is not reported; detection goes on.
    chip->reply({ScriptedChip::answer(0)});
    RFWrapper::dataAvaiable(Bytes{0x80, 0x01, 0x00, 0x01, 0x04});
    settle([&] { return chip->answered(); });
    EXPECT_EQ(chip->detections(), 1u);
    EXPECT_EQ(chip->lastFrame(), (Bytes{0x00, 0x03, 0x00, 0x00}));
    // A UID longer than the record holds is cut to its 12 bytes.
    RFWrapper::dataAvaiable(
        Bytes{0x80, 0x01, 0x00, 0x13, 0x44, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    settle([&] { return chip->detections() == 2; });
    ASSERT_EQ(chip->detections(), 2u);
    EXPECT_EQ(rf::rfCard(chip->detected[1]).uidLen, 12);
}

TEST_F(RC663, OlderFirmwareRemovalTest) {
    rc663ResetForTesting();
    chip->reply({ScriptedChip::answer(0)});
    chip->reply({ScriptedChip::answer(0, {0x06, 0x63, 0x01, 0x00})});
    ASSERT_EQ(rc663Init(0x21, 300, 0), 0);
    // The set-up asks the ISO 15693 card for its system information.
    chip->reply({ScriptedChip::answer(0, {0x00, 0x04, 1, 2, 3, 4, 5, 6, 7, 0xE0, 0x3F, 0x03})});
    RFWrapper::dataAvaiable(Bytes{0x80, 0x03, 0x00, 0x0A, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 0xE0});
    settle([&] { return chip->detections() == 1; });
    ASSERT_EQ(chip->detections(), 1u);
    const int index = chip->detected[0];
    // First resume: the card held, detection of ISO 15693 only, sleep 200.
    chip->reply({ScriptedChip::answer(0)});
    EXPECT_EQ(rc663ResumeLoop(index), -21);
    EXPECT_EQ(chip->lastFrame(), (Bytes{0x00, 0x03, 0x00, 0x04, 0x00, 0x20, 0x00, 0xC8}));
    // Seen again within half a second: still there, and not reported again.
    Dispatch::Clock::advance(300ms);
    chip->reply({ScriptedChip::answer(0, {0x00, 0x04, 1, 2, 3, 4, 5, 6, 7, 0xE0, 0x3F, 0x03})});
    chip->reply({ScriptedChip::answer(0)});
    RFWrapper::dataAvaiable(Bytes{0x80, 0x03, 0x00, 0x0A, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 0xE0});
    settle([&] { return chip->answered(); });
    EXPECT_EQ(chip->detections(), 1u);
    EXPECT_EQ(rc663ResumeLoop(index), -21);
    // Not seen for more than half a second: gone; detection with the session's kinds.
    Dispatch::Clock::advance(600ms);
    chip->reply({ScriptedChip::answer(0)});
    EXPECT_EQ(rc663ResumeLoop(index), 0);
    EXPECT_EQ(chip->lastFrame(), (Bytes{0x00, 0x03, 0x00, 0x04, 0x00, 0x21, 0x01, 0x2C}));
}

}  // namespace
