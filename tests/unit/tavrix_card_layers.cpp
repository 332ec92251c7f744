// The sled library's card layers below the facade, against a scripted card
// (a transceive hook that answers as the test says): ISO 14443 card
// classification, ISO-DEP block exchange and APDUs, the MIFARE select state,
// and the ISO 15693 reads, writes and system information.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "Tavrix/Library/rf/iso14443.h"
#include "Tavrix/Library/rf/iso15693.h"
#include "Tavrix/Library/rf/rf.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers each frame with the next scripted answer (code and bytes), and
// keeps the frames.
struct ScriptedCard {
    struct Answer {
        int code = 0;
        Bytes bytes;
    };
    std::deque<Answer> answers;
    std::vector<Bytes> frames;
    std::vector<bool> transmitted;

    ScriptedCard() {
        rf::rfSetHooks(
            [this](int, std::span<const std::uint8_t> frame, int, Bytes& answer) { return next(frame, answer, false); },
            [this](int, std::span<const std::uint8_t> frame, Bytes& answer) { return next(frame, answer, true); });
    }
    ~ScriptedCard() { rf::rfSetHooks(nullptr, nullptr); }

    int next(std::span<const std::uint8_t> frame, Bytes& answer, bool transmit) {
        frames.emplace_back(frame.begin(), frame.end());
        transmitted.push_back(transmit);
        if (answers.empty()) return -6;
        Answer a = answers.front();
        answers.pop_front();
        answer = a.bytes;
        return a.code;
    }
    void answer(Bytes bytes) { answers.push_back({0, std::move(bytes)}); }
    void fail(int code) { answers.push_back({code, {}}); }
};

class CardLayers : public ::testing::Test {
protected:
    void SetUp() override {
        rf::rfInit();
        rf::iso14Reset();
    }

    int card(int protocol, Bytes uid, std::function<void(rf::Card&)> more = {}) {
        const int index = rf::rfNextCardIndex();
        rf::rfUpdateCard(index, [&](rf::Card& c) {
            c = rf::Card{};
            c.protocol = protocol;
            c.setUid(uid);
            if (more) more(c);
        });
        rf::rfAdvanceCardIndex();
        return index;
    }

    ScriptedCard scripted;
};

TEST_F(CardLayers, Iso14443AClassification) {
    struct Case {
        std::uint16_t sak, atqa;
        int type, size;
    };
    const Case cases[] = {
        {0x08, 0x0400, rf::kCardMifareClassic1K, 1024},
        {0x08, 0x4400, rf::kCardMifareClassic1K, 1024},
        {0x00, 0x4400, rf::kCardMifareUltralight, 0},
        {0x00, 0x0400, rf::kCardUnknown, 0},
        {0x09, 0x0400, rf::kCardMifareMini, 320},
        {0x18, 0x0200, rf::kCardMifareClassic4K, 4096},
        {0x10, 0x4400, rf::kCardMifarePlus, 2048},
        {0x20, 0x4403, rf::kCardMifareDesfire, 0},
        {0x20, 0x0344, rf::kCardIso14443A, 0},
        {0x24, 0x4403, rf::kCardMifareDesfire, 0},
        {0x88, 0x0000, rf::kCardUnknown, 0},
        {0x60, 0x0000, rf::kCardIso14443A, 0},
    };
    for (const Case& c : cases) {
        const int index = card(rf::kProtocolIso14443A, {1, 2, 3, 4}, [&](rf::Card& r) {
            r.sak = c.sak;
            r.atqa = c.atqa;
        });
        EXPECT_TRUE(rf::iso14InitCard(index));
        EXPECT_EQ(rf::rfCard(index).type, c.type) << std::hex << c.sak << " " << c.atqa;
        EXPECT_EQ(rf::rfCard(index).memorySize, c.size) << std::hex << c.sak << " " << c.atqa;
    }
    EXPECT_TRUE(scripted.frames.empty()) << "no card needed an exchange";
}

TEST_F(CardLayers, IsoDepCardsAreAskedForTheEPassportApplication) {
    // SAK 28: the ATS, then SELECT of the LDS application in an I-block.
    // Answers carry the block header and the two CRC bytes.
    const int passport = card(rf::kProtocolIso14443A, {1, 2, 3, 4}, [](rf::Card& c) { c.sak = 0x28; });
    scripted.answer({0x05, 0x78, 0x80, 0x70, 0x02, 0xAA, 0xBB});
    scripted.answer({0x02, 0x90, 0x00, 0xCC, 0xDD});
    EXPECT_TRUE(rf::iso14InitCard(passport));
    EXPECT_EQ(rf::rfCard(passport).type, rf::kCardEPassport);
    ASSERT_EQ(scripted.frames.size(), 2u);
    EXPECT_EQ(scripted.frames[0], (Bytes{0x00, 0xE0, 0x80}));
    EXPECT_EQ(scripted.frames[1],
              (Bytes{0x00, 0x02, 0x00, 0xA4, 0x04, 0x0C, 0x07, 0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01}));
    EXPECT_TRUE(rf::rfCard(passport).atsRead);

    // A payment card answers 6A 82 (and one that gives no ATS is one too).
    const int payment = card(rf::kProtocolIso14443A, {5, 6, 7, 8}, [](rf::Card& c) {
        c.sak = 0x20;
        c.atqa = 0x0400;
    });
    scripted.answer({0x05, 0x78, 0x80, 0x70, 0x02, 0xAA, 0xBB});
    scripted.answer({0x02, 0x6A, 0x82, 0xCC, 0xDD});
    EXPECT_TRUE(rf::iso14InitCard(payment));
    EXPECT_EQ(rf::rfCard(payment).type, rf::kCardEmvPayment);

    // The block number alternates; APDUs read their status word.
    scripted.frames.clear();
    scripted.answer({0x03, 0x01, 0x02, 0x90, 0x00, 0xCC, 0xDD});
    Bytes out;
    int statusWord = 0;
    ASSERT_EQ(rf::iso14APDU(payment, 0x00, 0xB0, 0x00, 0x00, std::nullopt, &out, &statusWord), 0);
    EXPECT_EQ(scripted.frames[0], (Bytes{0x00, 0x03, 0x00, 0xB0, 0x00, 0x00, 0x00}));
    EXPECT_EQ(out, (Bytes{0x01, 0x02}));
    EXPECT_EQ(statusWord, 0x9000);
    // Too short an answer is no answer.
    scripted.answer({0x02, 0x90, 0x00});
    EXPECT_EQ(rf::iso14APDU(payment, 0x00, 0xB0, 0x00, 0x00, std::nullopt, &out, &statusWord), -6);
}

TEST_F(CardLayers, RawExchangeAndIso14443BAttrib) {
    const int raw = card(rf::kProtocolIso14443A, {1, 2, 3, 4});
    scripted.answer({0x0A, 0x11, 0x22, 0xCC, 0xDD});
    Bytes out;
    int status = 0;
    ASSERT_EQ(rf::iso14Transieve(raw, Bytes{0x60}, &out, &status), 0);
    EXPECT_EQ(scripted.frames.back(), (Bytes{0x00, 0x60}));
    EXPECT_EQ(status, 0x0A);
    EXPECT_EQ(out, (Bytes{0x11, 0x22}));
    scripted.answer({0x0A});
    ASSERT_EQ(rf::iso14Transieve(raw, Bytes{0x60}, &out, &status), 0);
    EXPECT_TRUE(out.empty());
    scripted.answer({});
    EXPECT_EQ(rf::iso14Transieve(raw, Bytes{0x60}, &out, &status), -6);

    const int b = card(rf::kProtocolIso14443B, {9, 8, 7, 6});
    scripted.answer({0x00});
    EXPECT_TRUE(rf::iso14InitCard(b));
    EXPECT_EQ(rf::rfCard(b).type, rf::kCardEmvPayment);
    EXPECT_EQ(scripted.frames.back(), (Bytes{0x00, 0x1D, 9, 8, 7, 6, 0, 8, 1, 0}));
    scripted.fail(-6);
    EXPECT_FALSE(rf::iso14InitCard(b));
}

TEST_F(CardLayers, MifareCommandsSelectOnlyWhenNeeded) {
    const Bytes uid = {0x11, 0x22, 0x33, 0x44};
    const int index = card(rf::kProtocolIso14443A, uid);
    const Bytes key(6, 0xFF);
    scripted.answer({0x08});  // select
    scripted.answer({});      // authentication
    ASSERT_EQ(rf::mfAuth(index, 'A', 4, key), 0);
    EXPECT_EQ(scripted.frames[0], (Bytes{0x93, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(scripted.frames[1], (Bytes{0x60, 0x04, 0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Selected: the next command goes alone; a short read fails and drops it.
    scripted.answer(Bytes(18, 0x5A));
    std::uint8_t block[16];
    ASSERT_EQ(rf::mfRead16(index, 4, block), 0);
    EXPECT_EQ(scripted.frames.size(), 3u);
    scripted.answer(Bytes(8, 0));
    EXPECT_EQ(rf::mfRead16(index, 5, block), -6);
    EXPECT_FALSE(rf::iso14Selected());
    // One byte short of the block is no block either.
    scripted.answer({0x08});
    scripted.answer(Bytes(15, 0x5A));
    EXPECT_EQ(rf::mfRead16(index, 5, block), -6);
    EXPECT_FALSE(rf::iso14Selected());
    scripted.answer({0x08});
    scripted.answer({0x0A});
    ASSERT_EQ(rf::mfWrite4(index, 4, Bytes{1, 2, 3, 4}), 0);
    EXPECT_EQ(scripted.frames[scripted.frames.size() - 2][0], 0x93);
    EXPECT_EQ(scripted.frames.back(), (Bytes{0xA2, 0x04, 1, 2, 3, 4}));
    // Another card: selected first, even though the module had one selected.
    const int other = card(rf::kProtocolIso14443A, {0x55, 0x66, 0x77, 0x88});
    scripted.answer({0x08});
    scripted.answer({0x0A});
    ASSERT_EQ(rf::mfWrite16(other, 8, Bytes(16, 7)), 0);
    EXPECT_EQ(scripted.frames[scripted.frames.size() - 2], (Bytes{0x93, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(scripted.frames.back().size(), 18u);
    // Authentication with key B.
    scripted.answer({});
    ASSERT_EQ(rf::mfAuth(other, 'B', 8, key), 0);
    EXPECT_EQ(scripted.frames.back()[0], 0x61);
}

class Vicinity : public CardLayers {
protected:
    const Bytes uid = {1, 2, 3, 4, 5, 6, 7, 0xE0};
    int tag() {
        return card(rf::kProtocolIso15693, uid, [](rf::Card& c) {
            c.blockSize = 4;
            c.nBlocks = 8;
        });
    }
    Bytes request(std::uint8_t flags, std::uint8_t command, const Bytes& params) {
        Bytes f(2 + uid.size() + params.size());
        f[0] = flags;
        f[1] = command;
        std::copy(uid.begin(), uid.end(), f.begin() + 2);
        std::copy(params.begin(), params.end(), f.begin() + 2 + static_cast<std::ptrdiff_t>(uid.size()));
        return f;
    }
};

TEST_F(Vicinity, SystemInformationWithinTheAnswer) {
    const int index = tag();
    // Flags 0F: DSFID, AFI, memory size (block count - 1, size - 1), IC reference.
    Bytes info = {0x00, 0x0F, 1, 2, 3, 4, 5, 6, 7, 0xE0, 0x11, 0x22, 0x3F, 0x03, 0x01};
    scripted.answer(info);
    ASSERT_EQ(rf::iso15GetSystemInformation(index), 0);
    EXPECT_EQ(scripted.frames[0], request(0x22, 0x2B, {}));
    const rf::Card c = rf::rfCard(index);
    EXPECT_EQ(c.dsfid, 0x11);
    EXPECT_EQ(c.afi, 0x22);
    EXPECT_EQ(c.nBlocks, 64);
    EXPECT_EQ(c.blockSize, 4);
    // Without the memory size: blocks of 4, none counted.
    scripted.answer({0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 0xE0});
    ASSERT_EQ(rf::iso15GetSystemInformation(index), 0);
    EXPECT_EQ(rf::rfCard(index).nBlocks, 0);
    EXPECT_EQ(rf::rfCard(index).blockSize, 4);
    // Fields the flags announce but the answer lacks; the card's error flag.
    scripted.answer({0x00, 0x0F, 1, 2, 3, 4, 5, 6, 7, 0xE0, 0x11});
    EXPECT_EQ(rf::iso15GetSystemInformation(index), -6);
    scripted.answer({0x01, 0x0F});
    EXPECT_EQ(rf::iso15GetSystemInformation(index), -20);
    scripted.answer({0x00});
    EXPECT_EQ(rf::iso15GetSystemInformation(index), -6);
}

TEST_F(Vicinity, ReadSucceedsOnlyWhenEveryBlockWasRead) {
    const int index = tag();
    scripted.answer({0x00, 1, 1, 1, 1});
    scripted.answer({0x00, 2, 2, 2, 2});
    Bytes out;
    int count = 2;
    ASSERT_EQ(rf::iso15Read(index, 3, &count, out), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out, (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(scripted.frames[1], request(0x22, 0x20, {4}));
    // A failed block is asked for again within the attempts; one block short
    // fails the read (no bytes pass for ones not read).
    out.clear();
    count = 2;
    scripted.answer({0x00, 1, 1, 1, 1});
    scripted.fail(-6);
    EXPECT_EQ(rf::iso15Read(index, 0, &count, out), -6);
    EXPECT_EQ(count, 1);
    // An error flag, or an answer shorter than a block (even by one byte),
    // is no block.
    for (const Bytes& bad : {Bytes{0x01, 0x10}, Bytes{0x00, 1, 1}, Bytes{0x00, 1, 1, 1}}) {
        out.clear();
        count = 1;
        scripted.answer(bad);
        EXPECT_NE(rf::iso15Read(index, 0, &count, out), 0);
        EXPECT_EQ(count, 0);
    }
    count = 0;
    EXPECT_EQ(rf::iso15Read(index, 0, &count, out), -20);
}

TEST_F(Vicinity, WriteFallsBackToTheOptionFlagAndChecksTheWholeBlock) {
    const int index = tag();
    const Bytes data = {9, 8, 7, 6, 5, 4, 3, 2};
    // A tag that wants the option flag: the plain write fails, the write goes
    // again with it, and every later write of the card takes it at once.
    scripted.answer({0x01, 0x0F});
    scripted.answer({0x00});
    scripted.answer({0x00});
    int count = 2;
    ASSERT_EQ(rf::iso15Write(index, 0, &count, data), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(scripted.frames.size(), 3u);
    EXPECT_EQ(scripted.frames[0], request(0x22, 0x21, {0, 9, 8, 7, 6}));
    EXPECT_EQ(scripted.frames[1], request(0x62, 0x21, {0, 9, 8, 7, 6}));
    EXPECT_EQ(scripted.frames[2], request(0x62, 0x21, {1, 5, 4, 3, 2}));
    EXPECT_EQ(scripted.transmitted, (std::vector<bool>{false, true, true}));
    // Without a clean answer the block counts when it reads back whole.
    scripted.frames.clear();
    scripted.fail(-6);
    scripted.answer({0x00, 9, 8, 7, 6});
    count = 1;
    EXPECT_EQ(rf::iso15Write(index, 0, &count, Bytes{9, 8, 7, 6}), 0);
    EXPECT_EQ(scripted.frames[1], request(0x22, 0x20, {0}));
    // The last byte differs: not written.
    scripted.fail(-6);
    scripted.answer({0x00, 9, 8, 7, 0});
    count = 1;
    EXPECT_EQ(rf::iso15Write(index, 0, &count, Bytes{9, 8, 7, 6}), -20);
    EXPECT_EQ(count, 0);
}

TEST_F(Vicinity, OptionFlagReadBackComparesEveryByteOfLongBlocks) {
    // Blocks of 8 bytes, written with the option flag: a read-back that
    // differs only past the fourth byte is not the block written.
    const int index = card(rf::kProtocolIso15693, uid, [](rf::Card& c) {
        c.blockSize = 8;
        c.nBlocks = 32;
        c.iso15WriteMode = 1;
    });
    const Bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
    scripted.fail(-6);
    scripted.answer({0x00, 1, 2, 3, 4, 0x55, 6, 7, 8});
    int count = 1;
    EXPECT_EQ(rf::iso15Write(index, 2, &count, block), -20);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(scripted.frames.size(), 2u);
    EXPECT_EQ(scripted.frames[0], request(0x62, 0x21, {2, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(scripted.frames[1], request(0x22, 0x20, {2}));
    scripted.fail(-6);
    scripted.answer({0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    count = 1;
    EXPECT_EQ(rf::iso15Write(index, 2, &count, block), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(Vicinity, EveryOneOf256BlocksIsUsed) {
    // Memory size FF 03: 256 blocks of 4, numbered 0 to 255.
    const int index = tag();
    scripted.answer({0x00, 0x04, 1, 2, 3, 4, 5, 6, 7, 0xE0, 0xFF, 0x03});
    ASSERT_EQ(rf::iso15GetSystemInformation(index), 0);
    EXPECT_EQ(rf::rfCard(index).nBlocks, 256);
    EXPECT_EQ(rf::rfCard(index).blockSize, 4);
    scripted.frames.clear();
    scripted.answer({0x00, 0xAA, 0xBB, 0xCC, 0xDD});
    Bytes out;
    int count = 1;
    ASSERT_EQ(rf::iso15Read(index, 255, &count, out), 0);
    EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(scripted.frames.back(), request(0x22, 0x20, {0xFF}));
    scripted.answer({0x00});
    count = 1;
    ASSERT_EQ(rf::iso15Write(index, 255, &count, Bytes{1, 2, 3, 4}), 0);
    EXPECT_EQ(scripted.frames.back(), request(0x22, 0x21, {0xFF, 1, 2, 3, 4}));
    // There is no block 256: nothing is sent for it.
    const std::size_t sent = scripted.frames.size();
    count = 1;
    EXPECT_EQ(rf::iso15Read(index, 256, &count, out), -9);
    scripted.answer({0x00});
    count = 2;
    EXPECT_EQ(rf::iso15Write(index, 255, &count, Bytes{1, 2, 3, 4, 5, 6, 7, 8}), -9) << "the second block is 256";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(scripted.frames.size(), sent + 1);
}

TEST_F(Vicinity, LockAndSecurityStatus) {
    const int index = tag();
    scripted.answer({0x00});
    EXPECT_EQ(rf::iso15LockBlock(index, 5), 0);
    EXPECT_EQ(scripted.frames.back(), request(0x22, 0x22, {5}));
    scripted.answer({0x01, 0x11});
    EXPECT_EQ(rf::iso15LockBlock(index, 5), -20);
    scripted.answer({0x00, 0, 0, 1});
    Bytes status;
    EXPECT_EQ(rf::iso15GetBlocksSecurityStatus(index, 4, 3, status), 3);
    EXPECT_EQ(scripted.frames.back(), request(0x22, 0x2C, {4, 2}));
    EXPECT_EQ(status, (Bytes{0, 0, 1}));
}

TEST_F(Vicinity, TagsOfBlockSizeZeroAreKnownByTheirUid) {
    const int em = card(rf::kProtocolIso15693, {1, 2, 3, 4, 5, 0x23, 0x16, 0xE0});
    EXPECT_TRUE(rf::iso15InitCard(em));
    EXPECT_TRUE(scripted.frames.empty());
    EXPECT_EQ(rf::rfCard(em).blockSize, 0);
    Bytes out;
    int count = 1;
    EXPECT_EQ(rf::iso15Read(em, 0, &count, out), -9) << "no blocks to read";
}

}  // namespace
