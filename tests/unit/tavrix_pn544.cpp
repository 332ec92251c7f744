// The PN544 driver: its LLC frames and CRC byte for byte, fragments, the
// answer codes and the input parser against a scripted chip, raw frames'
// CRC_A against libnfc, and the HCI set-up, card detection, card commands and
// removal test against the simulated sled's PN544. On the virtual clock.
#include <gtest/gtest.h>

#include "tests/support/rf_rig.h"

#include <deque>
#include <mutex>

#include <nfc/nfc.h>

#include "Simulator/Sled/PN544Chip.h"
#include "Tavrix/Library/rf/RFWrapper.h"
#include "Tavrix/Library/rf/TVRFCardInfo.h"
#include "Tavrix/Library/rf/felica.h"
#include "Tavrix/Library/rf/pn544.h"
#include "Tavrix/Library/rf/rf.h"
#include "Tavrix/Library/rf/rfCrc.h"

using namespace tavrix_test;

namespace {

TEST(Pn544Frames, LlcFramesOfTheLinkByteForByte) {
    // The link reset RSET, window size 4, no selective reject.
    EXPECT_EQ(pn544::llcFrame(0xF9, Bytes{0x04, 0x00}), (Bytes{0x05, 0xF9, 0x04, 0x00, 0xC3, 0xE5}));
    // CRC-16/X-25's check value (ISO/IEC 13239), and CRC_A's of ISO/IEC 14443-3.
    const std::string check = "123456789";
    EXPECT_EQ(rf::crcX25(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0x906E);
    EXPECT_EQ(rf::crcA(Bytes{0x00, 0x00}), 0x1EA0);
    // An I-frame: 80 + N(S) << 3 + 1; the HCP header: the pipe, 80 when last.
    int ns = 5;
    const auto frames = pn544::iFrames(2, Bytes{0x02, 0x04}, ns);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].end() - 2), (Bytes{0x06, 0xA9, 0x82, 0x02, 0x04}));
    EXPECT_EQ(ns, 6);
    // S-frame acknowledge of N(S) 3.
    EXPECT_EQ(pn544::llcFrame(0xC3, {}).size(), 4u);
}

TEST(Pn544Frames, MessagesGoInFragmentsOf28) {
    Bytes message(60);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i);
    int ns = 6;
    const auto frames = pn544::iFrames(5, message, ns);
    ASSERT_EQ(frames.size(), 3u);
    const std::size_t sizes[] = {28, 28, 4};
    Bytes joined;
    for (std::size_t i = 0; i < 3; ++i) {
        const Bytes& f = frames[i];
        EXPECT_EQ(f[0], sizes[i] + 4) << i;                     // header, HCP header, CRC
        EXPECT_EQ(f[1], 0x80 + (((6 + i) & 7) << 3) + 1) << i;  // N(S) 6, 7, 0
        EXPECT_EQ(f[2], i == 2 ? 0x85 : 0x05) << i;             // chaining bit on the last
        const std::uint16_t crc = rf::crcX25(std::span(f).first(f.size() - 2));
        EXPECT_EQ(f[f.size() - 2], crc & 0xFF);
        EXPECT_EQ(f[f.size() - 1], crc >> 8);
        joined.insert(joined.end(), f.begin() + 3, f.end() - 2);
    }
    EXPECT_EQ(joined, message);
}

TEST(Pn544Frames, AnswerCodes) {
    const std::pair<int, int> table[] = {{0, 0},   {1, -3}, {2, -9}, {3, -20},  {4, -19},  {5, -16}, {6, -3},
                                         {7, -17}, {8, -1}, {9, -6}, {10, -23}, {11, -23}, {12, -1}, {63, -1}};
    for (const auto& [code, result] : table)
        EXPECT_EQ(pn544::answerCode(static_cast<std::uint8_t>(code)), result) << code;
}

TEST(Pn544Frames, RawFramesCarryLibnfcsCrcA) {
    for (const Bytes& frame : {Bytes{0x30, 0x04}, Bytes{0x50, 0x00}, Bytes{0x60, 0x04, 0xDE, 0xAD, 0xBE, 0xEF},
                               Bytes{0x26}, Bytes(29, 0xA5)}) {
        Bytes copy = frame;
        std::uint8_t crc[2];
        iso14443a_crc(copy.data(), copy.size(), crc);
        const std::uint16_t ours = rf::crcA(frame);
        EXPECT_EQ(ours & 0xFF, crc[0]);
        EXPECT_EQ(ours >> 8, crc[1]);
    }
}

// Answers each frame the driver writes with the scripted input (several
// pieces allowed), as the chip would through the sled.
struct ScriptedPn544 : RFCommDelegate {
    std::mutex m;
    std::vector<Bytes> written;
    std::deque<std::vector<Bytes>> replies;
    int pn544Write(std::span<const std::uint8_t> bytes) override {
        std::vector<Bytes> pieces;
        {
            std::lock_guard g(m);
            written.emplace_back(bytes.begin(), bytes.end());
            // The driver's own acknowledges get no reply.
            if ((bytes[1] & 0xC0) == 0x80 && !replies.empty()) {
                pieces = std::move(replies.front());
                replies.pop_front();
            }
        }
        for (Bytes& p : pieces) RFWrapper::dataAvaiable(std::move(p));
        return 0;
    }
    int pn544Enable(bool) override { return 0; }
    // A chip message in one I-frame on the pipe.
    static Bytes message(int pipe, Bytes bytes, int ns = 0, bool last = true) {
        Bytes body{static_cast<std::uint8_t>(pipe | (last ? 0x80 : 0))};
        body.insert(body.end(), bytes.begin(), bytes.end());
        return pn544::llcFrame(static_cast<std::uint8_t>(0x80 + (ns << 3) + 1), body);
    }
};

class Pn544Scripted : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Dispatch::Clock::useVirtual(); }
    void SetUp() override {
        chip = std::make_shared<ScriptedPn544>();
        RFWrapper::setCommDelegate(chip);
        RFWrapper::setReaderType(RFWrapper::kReaderPN544);
        pn544::pn544ResetForTesting();
    }
    void TearDown() override {
        for (int i = 0; i < 20; ++i) Dispatch::Clock::advance(1ms);
        RFWrapper::setCommDelegate(nullptr);
        RFWrapper::setReaderType(RFWrapper::kReaderRC663);
    }
    int exchange(Bytes* answer = nullptr) { return pn544::sendCommandTimeout(1, Bytes{0x03}, true, 0, answer); }

    // An exchange, run as from the calling thread, answers `expected` at once.
    void expectQuickAnswer(const Bytes& expected) {
        Bytes answer;
        int result = 0;
        const Dispatch::Duration took = onThread([&] { result = exchange(&answer); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(answer, expected);
        EXPECT_LT(took, 100ms);
    }
    std::shared_ptr<ScriptedPn544> chip;
};

TEST_F(Pn544Scripted, TheAnswerCodeIsTheHeadersLowSixBits) {
    // Answers are 80 + code: 80 is success, 89 ANY_E_TIMEOUT, 8C no code of the table.
    Bytes answer;
    chip->replies.push_back({ScriptedPn544::message(1, {0x80, 0x11, 0x22})});
    EXPECT_EQ(exchange(&answer), 0);
    EXPECT_EQ(answer, (Bytes{0x11, 0x22}));
    chip->replies.push_back({ScriptedPn544::message(1, {0x89})});
    EXPECT_EQ(exchange(), -6);
    chip->replies.push_back({ScriptedPn544::message(1, {0x8C})});
    EXPECT_EQ(exchange(), -1);
    // The driver acknowledged each of the chip's I-frames with C0 + its N(S)
    // (on the input queue, after the answer was handed over).
    auto acks = [&] {
        std::lock_guard g(chip->m);
        std::size_t n = 0;
        for (const Bytes& w : chip->written) n += w[1] == 0xC0;
        return n;
    };
    EXPECT_TRUE(Dispatch::runMainQueueUntil([&] { return acks() == 3; }, 2000ms)) << acks();
}

TEST_F(Pn544Scripted, AnswersInFragmentsAndBadInput) {
    Bytes answer;
    // A 40-byte answer in two fragments, each LLC frame split in pieces.
    Bytes long1{0x80};
    long1.insert(long1.end(), 27, 0x11);
    const Bytes first = ScriptedPn544::message(1, long1, 0, false);
    const Bytes second = ScriptedPn544::message(1, Bytes(13, 0x22), 1, true);
    chip->replies.push_back({Bytes(first.begin(), first.begin() + 5), Bytes(first.begin() + 5, first.end()), second});
    ASSERT_EQ(exchange(&answer), 0);
    Bytes expected(27, 0x11);
    expected.insert(expected.end(), 13, 0x22);
    EXPECT_EQ(answer, expected);
    // A bad CRC, a zero length and one above 127 (128 too) drop what is
    // held; the next good frame is taken.
    Bytes bad = ScriptedPn544::message(1, {0x80, 0x01});
    bad.back() ^= 0xFF;
    for (const Bytes& junk : {bad, Bytes{0x00, 0x80, 0x80}, Bytes{0x90, 0x80}, Bytes{0x80}}) {
        chip->replies.push_back({junk, ScriptedPn544::message(1, {0x80, 0x07})});
        int result = 0;
        onThread([&] { result = exchange(&answer); });
        ASSERT_EQ(result, 0) << int(junk[0]);
        EXPECT_EQ(answer, (Bytes{0x07}));
    }
    // An answer past the 512-byte buffer is no answer (the exchange times
    // out), and its fragments do not stay for the next exchange.
    std::vector<Bytes> flood;
    for (int i = 0; i < 20; ++i) flood.push_back(ScriptedPn544::message(1, Bytes(28, 0x80), i & 7, false));
    chip->replies.push_back(flood);
    int result = 0;
    const Dispatch::Duration took = onThread([&] { result = exchange(); });
    EXPECT_EQ(result, -6);
    EXPECT_GE(took, 10000ms);
    chip->replies.push_back({ScriptedPn544::message(1, {0x80, 0x09})});
    ASSERT_EQ(exchange(&answer), 0);
    EXPECT_EQ(answer, (Bytes{0x09}));
}

TEST_F(Pn544Scripted, AFrameWithEitherCrcByteWrongIsNotTaken) {
    // Fed alone: the exchange gets no answer and the frame no acknowledge.
    for (const std::size_t fromEnd : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(fromEnd == 1 ? "high byte" : "low byte");
        Bytes bad = ScriptedPn544::message(1, {0x80, 0x01});
        bad[bad.size() - fromEnd] ^= 0x01;
        chip->replies.push_back({bad});
        int result = 0;
        const Dispatch::Duration took = onThread([&] { result = exchange(); });
        EXPECT_EQ(result, -6);
        EXPECT_GE(took, 10000ms);
        EXPECT_LT(took, 10200ms);
        std::lock_guard g(chip->m);
        for (const Bytes& w : chip->written) EXPECT_NE(w[1], 0xC0);
    }
    Bytes answer;
    chip->replies.push_back({ScriptedPn544::message(1, {0x80, 0x05})});
    ASSERT_EQ(exchange(&answer), 0);
    EXPECT_EQ(answer, (Bytes{0x05}));
}

TEST_F(Pn544Scripted, AnswersUpTo512Bytes) {
    // The answer buffer holds the message header and 511 parameter bytes; a
    // byte more is no answer. In frames of 28.
    for (const std::size_t size : {std::size_t{512}, std::size_t{513}}) {
        SCOPED_TRACE(size);
        Bytes message(size, 0x5A);
        message[0] = 0x80;
        std::vector<Bytes> frames;
        for (std::size_t at = 0, ns = 0; at < size; at += pn544::kFragment, ++ns) {
            const std::size_t n = std::min(pn544::kFragment, size - at);
            frames.push_back(ScriptedPn544::message(1, Bytes(message.begin() + at, message.begin() + at + n),
                                                    static_cast<int>(ns & 7), at + n == size));
        }
        chip->replies.push_back(frames);
        Bytes answer;
        int result = 0;
        const Dispatch::Duration took = onThread([&] { result = exchange(&answer); });
        if (size == 512) {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(answer, Bytes(511, 0x5A));
            EXPECT_LT(took, 100ms);
        } else {
            EXPECT_EQ(result, -6);
            EXPECT_GE(took, 10000ms);
        }
    }
}

TEST_F(Pn544Scripted, EventsAndOtherPipesLeaveTheAnswerAlone) {
    // The answer 80 11 22 on pipe 1, then the event 50 00 on pipe 3, each in
    // its own I-frame: in one piece and in two.
    const Bytes answerFrame = pn544::llcFrame(0x81, Bytes{0x81, 0x80, 0x11, 0x22});
    const Bytes eventFrame = pn544::llcFrame(0x89, Bytes{0x83, 0x50, 0x00});
    Bytes both = answerFrame;
    both.insert(both.end(), eventFrame.begin(), eventFrame.end());
    // An answer in two fragments on pipe 1 with a frame of pipe 3 between
    // them: an event, or the first fragment of a message.
    Bytes head{0x80};
    head.insert(head.end(), 27, 0x11);
    const Bytes first = ScriptedPn544::message(1, head, 0, false);
    const Bytes second = ScriptedPn544::message(1, Bytes(13, 0x22), 2, true);
    Bytes fragmented(27, 0x11);
    fragmented.insert(fragmented.end(), 13, 0x22);
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        Bytes answer;
    };
    const Case cases[] = {
        {"event after the answer, one piece", {both}, {0x11, 0x22}},
        {"event after the answer, two pieces", {answerFrame, eventFrame}, {0x11, 0x22}},
        {"event between fragments", {first, ScriptedPn544::message(3, {0x50, 0x00}, 1), second}, fragmented},
        {"fragment between fragments", {first, ScriptedPn544::message(3, {0x80, 0x33}, 1, false), second}, fragmented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chip->replies.push_back(c.pieces);
        expectQuickAnswer(c.answer);
    }
}

TEST_F(Pn544Scripted, EveryWholeFrameOfALongPieceIsTaken) {
    // A 140-byte answer in five frames of 33 bytes and the chip's acknowledge
    // before them, all in one piece of 169 bytes.
    Bytes message(140);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i);
    message[0] = 0x80;
    Bytes piece = pn544::llcFrame(0xC1, {});
    for (std::size_t at = 0, ns = 0; at < message.size(); at += pn544::kFragment, ++ns) {
        const Bytes f = ScriptedPn544::message(1, Bytes(message.begin() + at, message.begin() + at + pn544::kFragment),
                                               static_cast<int>(ns), at + pn544::kFragment == message.size());
        piece.insert(piece.end(), f.begin(), f.end());
    }
    ASSERT_GT(piece.size(), pn544::kReadCapacity);
    chip->replies.push_back({piece});
    Bytes answer;
    int result = 0;
    onThread([&] { result = exchange(&answer); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(answer, Bytes(message.begin() + 1, message.end()));
}

TEST_F(Pn544Scripted, APartialFrameIsCutOffOnceItsBytesStop) {
    // Bytes held before an exchange starts, and how long ago they came: a
    // frame still arriving is completed by its rest; one cut off, or a
    // stray byte, is dropped and the answer after it taken.
    const Bytes cut = ScriptedPn544::message(1, {0x80, 0x11});
    struct Case {
        const char* name;
        Bytes held;
        Dispatch::Duration age;
        Bytes reply;
        Bytes answer;
    };
    const Case cases[] = {
        {"still arriving", Bytes(cut.begin(), cut.begin() + 4), 10ms, Bytes(cut.begin() + 4, cut.end()), {0x11}},
        {"cut off", Bytes(cut.begin(), cut.begin() + 4), 30ms, ScriptedPn544::message(1, {0x80, 0x22}), {0x22}},
        {"stray byte", Bytes{0x7F}, 30ms, ScriptedPn544::message(1, {0x80, 0x33}), {0x33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pn544::pn544DataAvailable(c.held);
        Dispatch::Clock::advance(c.age);
        chip->replies.push_back({c.reply});
        expectQuickAnswer(c.answer);
    }
}

TEST_F(Pn544Scripted, APipeNumberTheHeaderCannotCarryIsRefused) {
    // The create-pipe answer's byte 4 is the new pipe: 7F is opened, 80 is
    // refused (the HCP header has 7 bits for it) and nothing is sent on it.
    chip->replies.push_back({ScriptedPn544::message(1, {0x80, 0x01, 0x20, 0x00, 0x90, 0x7F})});
    chip->replies.push_back({ScriptedPn544::message(0x7F, {0x80}, 1)});
    int pipe = 0;
    onThread([&] { pipe = pn544::pn544CreatePipe(0x20, 0x90); });
    EXPECT_EQ(pipe, 0x7F);
    {
        std::lock_guard g(chip->m);
        chip->written.clear();
    }
    chip->replies.push_back({ScriptedPn544::message(1, {0x80, 0x01, 0x20, 0x00, 0x90, 0x80}, 2)});
    onThread([&] { pipe = pn544::pn544CreatePipe(0x20, 0x90); });
    EXPECT_EQ(pipe, -19);
    std::lock_guard g(chip->m);
    std::size_t iFrames = 0;
    for (const Bytes& w : chip->written) iFrames += (w[1] & 0xC0) == 0x80;
    EXPECT_EQ(iFrames, 1u);  // the create pipe alone
}

// ---- against the simulated sled's PN544 --------------------------------------------

class Pn544Sled : public RfSledRig {
protected:
    struct Case {
        const char* name;
        Bytes held;
        Bytes uid;
    };
    void SetUp() override {
        RfSledRig::SetUp();
        attachModel("OBCMRF");
    }
    std::vector<sim::HciMessage> hci() {
        std::vector<sim::HciMessage> out;
        sled->withRf(
            [&](sim::CardField&, sim::ReaderChip* chip) { out = static_cast<sim::PN544Chip*>(chip)->messages(); });
        return out;
    }
};

TEST_F(Pn544Sled, HciSetUpSequence) {
    ASSERT_TRUE(startField(0x21));
    EXPECT_EQ(RFWrapper::getReaderType(), RFWrapper::kReaderPN544);
    const auto messages = hci();
    // Pipes the chip handed out: sysmgmt 2, ISO 14443-A 3, ISO 15693 4, polling loop 5.
    const std::vector<std::pair<int, Bytes>> expected = {
        {1, {0x03}},
        {1, {0x14}},
        {1, {0x03}},
        {0, {0x03}},
        {1, {0x10, 0x20, 0x00, 0x90}},
        {2, {0x03}},
        {2, {0x3F, 0x00, 0x9C, 0x31, 0x00}},
        {2, {0x3F, 0x00, 0x9C, 0x32, 0x00}},
        {1, {0x10, 0x20, 0x00, 0x13}},
        {3, {0x03}},
        {1, {0x10, 0x12, 0x00, 0x12}},
        {4, {0x03}},
        {1, {0x10, 0x20, 0x00, 0x94}},
        {5, {0x03}},
        {5, {0x01, 0x08, 0x18, 0x6A}},  // 300 ms: 300000 / 12288 and / 48, low bytes
        {3, {0x01, 0x10, 0x00}},
        {3, {0x50}},
        {4, {0x50}},
        {5, {0x01, 0x06, 0x91}},  // polling ISO 14443-A and ISO 15693
    };
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].pipe, expected[i].first) << i;
        EXPECT_EQ(messages[i].bytes, expected[i].second) << i;
    }
}

TEST_F(Pn544Sled, CardsAreSetUpAndServed) {
    ASSERT_TRUE(startField(0x25));
    struct Case {
        const char* kind;
        Bytes uid;
        int type, atqa, sak, blockSize, nBlocks;
    };
    const Case cases[] = {
        {"Classic1k", {0xDE, 0xAD, 0xBE, 0xEF}, 2, 0x0400, 0x08, 0, 0},
        {"NTAG213", {4, 1, 2, 3, 4, 5, 6}, 4, 0x4400, 0x00, 0, 0},
        // The ISO 15693 reader's UID parameter is the 10-byte inventory answer.
        {"ISO15693", {1, 2, 3, 4, 5, 6, 7, 0xE0}, 8, 0, 0, 4, 64},
        {"FeliCa", {1, 2, 3, 4, 5, 6, 7, 8}, 11, 0, 0, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TVRFCardInfo info = present(c.kind, c.uid);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.UID, c.uid);
        EXPECT_EQ(info.ATQA, c.atqa);
        EXPECT_EQ(info.SAK, c.sak);
        EXPECT_EQ(info.blockSize, c.blockSize);
        EXPECT_EQ(info.nBlocks, c.nBlocks);
        LibError error;
        if (c.type == 2) {
            ASSERT_TRUE(Tavrix::sharedDevice().mfAuthByKey(info.cardIndex, 'A', 4, Bytes(6, 0xFF), &error))
                << error.message;
            EXPECT_EQ(Tavrix::sharedDevice().mfWrite(info.cardIndex, 4, Bytes(16, 0x42), &error), 16) << error.message;
            EXPECT_EQ(Tavrix::sharedDevice().mfRead(info.cardIndex, 4, 16, &error), Bytes(16, 0x42));
            EXPECT_FALSE(Tavrix::sharedDevice().mfAuthByKey(info.cardIndex, 'A', 8, Bytes(6, 0x00), &error));
            EXPECT_EQ(error.message, "Timeout expired");
        }
        if (c.type == 8) {
            EXPECT_EQ(Tavrix::sharedDevice().iso15693Write(info.cardIndex, 1, Bytes{1, 2, 3, 4}, &error), 4);
            EXPECT_EQ(Tavrix::sharedDevice().iso15693Read(info.cardIndex, 1, 4, &error), (Bytes{1, 2, 3, 4}));
        }
        if (c.type == 11) {
            EXPECT_EQ(info.felicaPMm, (Bytes{0x01, 0x20, 0x22, 0x04, 0x27, 0x67, 0x97, 0xFF}));
            rf::RFCardLock lock;
            int count = 1;
            Bytes block;
            ASSERT_EQ(rf::felicaRead(info.cardIndex, 0x0900, 0, &count, block), 0);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(block[0], 0xF0);
        }
        // Held until it leaves: the removal test asks the card each time.
        const std::size_t removed = cards->removals();
        ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(info.cardIndex, nullptr));
        waitFor([] { return false; }, 2s);
        EXPECT_EQ(cards->removals(), removed);
        sled->cardRemove();
        EXPECT_TRUE(waitFor([&] { return cards->removals() > removed; }, 12s));
    }
}

TEST_F(Pn544Sled, CardsAndStartsAfterACutOffFrameOrAStrayByte) {
    ASSERT_TRUE(startField(0x21));
    // The chip's bytes in the sled's RF event (two reserved bytes first).
    auto chipBytes = [&](Bytes bytes) {
        bytes.insert(bytes.begin(), {0x00, 0x00});
        ASSERT_TRUE(sled->sendEvent(0, 0x1F, bytes));
        waitFor([] { return false; }, 100ms);
    };
    const Bytes frame = ScriptedPn544::message(3, {0x50, 0x00}, 7);
    const Case cases[] = {
        {"cut off", Bytes(frame.begin(), frame.begin() + 3), {4, 0xA0, 0, 0, 0, 0, 1}},
        {"stray byte", Bytes{0x7F}, {4, 0xA0, 0, 0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chipBytes(c.held);
        const TVRFCardInfo info = present("NTAG213", c.uid);
        EXPECT_EQ(info.UID, c.uid);
        const std::size_t removed = cards->removals();
        ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(info.cardIndex, nullptr));
        sled->cardRemove();
        EXPECT_TRUE(waitFor([&] { return cards->removals() > removed; }, 12s));
        // And the RF start after one.
        chipBytes(c.held);
        bool ok = false;
        const Dispatch::Duration took = onThread([&] { ok = Tavrix::sharedDevice().rfInit(0x21, nullptr); });
        EXPECT_TRUE(ok);
        EXPECT_LT(took, 1s);
    }
}

TEST_F(Pn544Sled, CardsOfKindsNotAskedForAreNotReported) {
    ASSERT_TRUE(startField(0x21));
    sled->cardPresent("FeliCa", {1, 2, 3, 4, 5, 6, 7, 8});
    waitFor([] { return false; }, 1s);
    EXPECT_EQ(cards->detections(), 0u);
    sled->cardRemove();
    const TVRFCardInfo after = present("NTAG216", {4, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(after.type, 4);
}

}  // namespace
