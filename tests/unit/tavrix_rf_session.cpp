// The sled library's RF session against the simulated sled and its RC663
// chip: field start, card detection, the MIFARE and ISO 15693 commands, and
// the removal poll, on the virtual clock. The test thread is the main thread.
#include <gtest/gtest.h>

#include "tests/support/rf_rig.h"

#include "Simulator/Sled/RC663Chip.h"
#include "Tavrix/Library/rf/RFWrapper.h"
#include "Tavrix/Library/rf/TVRFCardInfo.h"
#include "Tavrix/Library/rf/VardaRF.h"
#include "Tavrix/Library/rf/rf.h"

using namespace tavrix_test;

namespace {

const Bytes kTransportKey(6, 0xFF);
const Bytes kClassicUid = {0xDE, 0xAD, 0xBE, 0xEF};
const Bytes kNtagUid = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
const Bytes kVicinityUid = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xE0};

class RfSession : public RfSledRig {
protected:
    // A connected sled with its field on.
    void start(sim::SledConfig config = {}) {
        attach(std::move(config));
        ASSERT_TRUE(connect());
        LibError error;
        ASSERT_TRUE(Tavrix::sharedDevice().rfInit(0x21, &error)) << error.message;
    }

    void clearChipLog() {
        sled->withRf([](sim::CardField&, sim::ReaderChip* chip) { chip->clearLog(); });
    }
    // The card frames (transceive and transmit) sent since the log was cleared.
    std::vector<Bytes> cardFrames() const {
        std::vector<Bytes> frames;
        for (const auto& f : chipLog())
            if (f.command == 0x02 || f.command == 0x09) frames.push_back(f.data);
        return frames;
    }
};

TEST_F(RfSession, FieldStartReadsTheChipAndUsesTheNewerFrameCommand) {
    start();
    EXPECT_EQ(RFWrapper::rc663Version(), 259);
    EXPECT_EQ(RFWrapper::getReaderType(), RFWrapper::kReaderRC663);
    // Firmware 5.60 of an "R6" sled: chip frames go as 0x39.
    bool newer = false, older = false;
    for (const auto& c : sled->commandLog()) {
        newer |= c.code == 0x39;
        older |= c.code == 0x20;
    }
    EXPECT_TRUE(newer);
    EXPECT_FALSE(older);
    // Stop, then start with kinds 0x21, sleep time-out 300 and gain 0.
    const auto log = chipLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].command, 0x01);
    EXPECT_EQ(log[1].command, 0x10);
    EXPECT_EQ(log[1].data, (Bytes{0x00, 0x21, 0x01, 0x2C, 0x00, 0x00}));
}

TEST_F(RfSession, DetectionClassifiesEachCardKind) {
    start();
    struct Case {
        const char* kind;
        Bytes uid;
        int type;
        int atqa, sak, blockSize, nBlocks;
    };
    const Case cases[] = {
        {"Classic1k", kClassicUid, 2, 0x0400, 0x08, 0, 0},
        {"Classic1k", {0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 2, 0x4400, 0x08, 0, 0},
        {"NTAG216", kNtagUid, 4, 0x4400, 0x00, 0, 0},
        {"ISO15693", kVicinityUid, 8, 0, 0, 4, 64},
        // An EM tag by its UID bytes: block size 0, without asking the card.
        {"ISO15693", {0x01, 0x02, 0x03, 0x04, 0x05, 0x20, 0x16, 0xE0}, 8, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TVRFCardInfo info = present(c.kind, c.uid);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.typeStr, rf::rfCardTypeName(c.type));
        EXPECT_EQ(info.UID, c.uid);
        EXPECT_EQ(info.ATQA, c.atqa);
        EXPECT_EQ(info.SAK, c.sak);
        EXPECT_EQ(info.blockSize, c.blockSize);
        EXPECT_EQ(info.nBlocks, c.nBlocks);
        sled->cardRemove();
        // Released, the card's removal is reported and the field looks again.
        ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(info.cardIndex, nullptr));
        const std::size_t removed = cards->removals();
        ASSERT_TRUE(waitFor([&] { return cards->removals() > removed; }, 3s));
    }
}

TEST_F(RfSession, MifareCommandsFollowTheCardsRules) {
    start();
    const TVRFCardInfo info = present("Classic1k", kClassicUid);
    const int card = info.cardIndex;
    auto& tavrix = Tavrix::sharedDevice();
    LibError error;

    // Argument checks before anything is sent.
    clearChipLog();
    EXPECT_FALSE(tavrix.mfAuthByKey(card, 'A', 4, Bytes(5, 0xFF), &error));
    EXPECT_EQ(error.message, "Key is invalid");
    EXPECT_FALSE(tavrix.mfAuthByKey(card, 'C', 4, kTransportKey, &error));
    EXPECT_EQ(error.message, "Key type can be A or B");
    EXPECT_FALSE(tavrix.mfRead(card, 4, 20, &error));
    EXPECT_EQ(error.message, "Invalid length specified, it can only be mutiple of 16");
    EXPECT_FALSE(tavrix.mfRead(card, 256, 16, &error));
    EXPECT_EQ(error.message, "Address number is invalid");
    EXPECT_EQ(tavrix.mfWrite(card, 4, Bytes(8, 1), &error), 0);
    EXPECT_EQ(error.message, "Data block is invalid");
    EXPECT_EQ(tavrix.mfWrite(card, 4, std::nullopt, &error), 0);
    EXPECT_EQ(error.message, "Data block is invalid");
    EXPECT_EQ(tavrix.mfRead(card, 4, 0, &error), Bytes{});
    EXPECT_TRUE(cardFrames().empty());

    // The transport key opens sector 1; one select comes before the first command.
    ASSERT_TRUE(tavrix.mfAuthByKey(card, 'A', 4, kTransportKey, &error)) << error.message;
    Bytes data(32);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    // Writes go block after block; reads of 16 bytes step the address by 4.
    EXPECT_EQ(tavrix.mfWrite(card, 4, data, &error), 32) << error.message;
    EXPECT_EQ(tavrix.mfRead(card, 4, 16, &error), Bytes(data.begin(), data.begin() + 16));
    EXPECT_EQ(tavrix.mfRead(card, 5, 16, &error), Bytes(data.begin() + 16, data.end()));
    Bytes authFrame{0x60, 0x04};
    authFrame.insert(authFrame.end(), kClassicUid.begin(), kClassicUid.end());
    authFrame.insert(authFrame.end(), kTransportKey.begin(), kTransportKey.end());
    Bytes select{0x93};
    select.insert(select.end(), kClassicUid.begin(), kClassicUid.end());
    std::vector<Bytes> block16(1, Bytes{0xA0, 0x04});
    block16[0].insert(block16[0].end(), data.begin(), data.begin() + 16);
    const auto frames = cardFrames();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], select);
    EXPECT_EQ(frames[1], authFrame);
    EXPECT_EQ(frames[2], block16[0]);
    EXPECT_EQ(frames[4], (Bytes{0x30, 0x04}));
    EXPECT_EQ(frames[5], (Bytes{0x30, 0x05}));

    // A wrong key fails as the card falls silent; the next command selects again.
    clearChipLog();
    EXPECT_FALSE(tavrix.mfAuthByKey(card, 'A', 8, Bytes(6, 0x00), &error));
    EXPECT_EQ(error.code, -6);
    EXPECT_EQ(error.message, "Timeout expired");
    EXPECT_TRUE(tavrix.mfAuthByKey(card, 'A', 8, kTransportKey, &error)) << error.message;
    const auto again = cardFrames();
    ASSERT_EQ(again.size(), 3u);  // the failed authentication, a select, the authentication
    EXPECT_EQ(again[1], select);
    // Block 0 is read-only: the card refuses, and the error says so.
    ASSERT_TRUE(tavrix.mfAuthByKey(card, 'A', 0, kTransportKey, &error));
    EXPECT_EQ(tavrix.mfWrite(card, 0, Bytes(16, 0), &error), 0);
    EXPECT_EQ(error.code, -1);
    // A read that fails after its first block answers what it read; one
    // that fails at once answers the failure.
    ASSERT_TRUE(tavrix.mfAuthByKey(card, 'A', 4, kTransportKey, &error));
    EXPECT_EQ(tavrix.mfRead(card, 4, 32, &error), Bytes(data.begin(), data.begin() + 16))
        << "block 8 is another sector";
    EXPECT_FALSE(tavrix.mfRead(card, 8, 16, &error));
    EXPECT_EQ(error.code, -1);
}

TEST_F(RfSession, ChipAnswersInTheSledsReplyWork) {
    sim::SledConfig config;
    config.rfAnswersInReply = true;
    start(config);
    const TVRFCardInfo info = present("NTAG213", kNtagUid);
    LibError error;
    EXPECT_EQ(Tavrix::sharedDevice().mfWrite(info.cardIndex, 4, Bytes{1, 2, 3, 4}, &error), 4) << error.message;
    const auto read = Tavrix::sharedDevice().mfRead(info.cardIndex, 4, 16, &error);
    ASSERT_TRUE(read) << error.message;
    EXPECT_EQ(Bytes(read->begin(), read->begin() + 4), (Bytes{1, 2, 3, 4}));
}

TEST_F(RfSession, UltralightWritesPagesAndStopsAtTheLastAddress) {
    start();
    const TVRFCardInfo info = present("NTAG213", kNtagUid);
    auto& tavrix = Tavrix::sharedDevice();
    LibError error;
    clearChipLog();
    EXPECT_EQ(tavrix.mfWrite(info.cardIndex, 4, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, &error), 8) << error.message;
    const auto frames = cardFrames();
    ASSERT_EQ(frames.size(), 3u);  // select, two pages
    EXPECT_EQ(frames[1], (Bytes{0xA2, 0x04, 1, 2, 3, 4}));
    EXPECT_EQ(frames[2], (Bytes{0xA2, 0x05, 5, 6, 7, 8}));
    // Pages past 255 would wrap in their byte: refused before anything is sent.
    clearChipLog();
    EXPECT_EQ(tavrix.mfWrite(info.cardIndex, 254, Bytes(12, 0), &error), 0);
    EXPECT_EQ(error.message, "Address number is invalid");
    EXPECT_TRUE(cardFrames().empty());
    // Pages 0 and 1 are read-only.
    EXPECT_EQ(tavrix.mfWrite(info.cardIndex, 1, Bytes(4, 0), &error), 0);
    EXPECT_EQ(error.code, -1);
}

TEST_F(RfSession, VicinityCardBlocksAndLocks) {
    start();
    const TVRFCardInfo info = present("ISO15693", kVicinityUid);
    const int card = info.cardIndex;
    auto& tavrix = Tavrix::sharedDevice();
    LibError error;

    EXPECT_FALSE(tavrix.iso15693Read(card, 0, 0, &error));
    EXPECT_EQ(error.code, -20);
    EXPECT_EQ(error.message, "Command Failed");
    EXPECT_FALSE(tavrix.iso15693Read(card, 0, 6, &error));
    EXPECT_EQ(error.message, "Invalid length specified, it can only be mutiple of block size");
    EXPECT_FALSE(tavrix.iso15693LockBlock(card, 300, &error));
    EXPECT_EQ(error.message, "Block number is invalid");

    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(tavrix.iso15693Write(card, 2, data, &error), 8) << error.message;
    EXPECT_EQ(tavrix.iso15693Read(card, 2, 8, &error), data);
    // Addressed frames: flags 22, the command, the UID as the chip reported it.
    Bytes readFrame{0x22, 0x20};
    readFrame.insert(readFrame.end(), kVicinityUid.begin(), kVicinityUid.end());
    readFrame.push_back(0x03);
    EXPECT_EQ(cardFrames().back(), readFrame);

    ASSERT_TRUE(tavrix.iso15693LockBlock(card, 3, &error)) << error.message;
    EXPECT_EQ(tavrix.iso15693GetBlocksSecurityStatus(card, 0, 5, &error), (Bytes{0, 0, 0, 1, 0}));
    // Locking again is the card's error, and so is writing a locked block;
    // the data stays.
    EXPECT_FALSE(tavrix.iso15693LockBlock(card, 3, &error));
    EXPECT_EQ(error.code, -20);
    EXPECT_EQ(tavrix.iso15693Write(card, 3, Bytes{9, 9, 9, 9}, &error), 0);
    EXPECT_EQ(error.code, -20);
    EXPECT_EQ(tavrix.iso15693Read(card, 3, 4, &error), (Bytes{5, 6, 7, 8}));
}

TEST_F(RfSession, RemovalPollHoldsTheCardUntilItLeaves) {
    // Both removal tests: the detection pass of newer firmware, and the
    // resumed loop of older firmware. An ISO 15693 card is held as long as
    // it stays, like an ISO 14443 one.
    for (int version : {259, 256}) {
        for (const char* kind : {"Classic1k", "ISO15693"}) {
            SCOPED_TRACE(std::string(kind) + " on firmware " + std::to_string(version));
            sim::SledConfig config;
            config.rc663Version = version;
            start(config);
            const TVRFCardInfo info = present(kind, std::string(kind) == "ISO15693" ? kVicinityUid : kClassicUid);
            ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(info.cardIndex, nullptr));
            // A second release while the poll runs starts nothing.
            EXPECT_TRUE(Tavrix::sharedDevice().rfRemoveCard(info.cardIndex, nullptr));
            waitFor([] { return false; }, 3s);
            EXPECT_EQ(cards->removals(), 0u) << "declared removed while on the reader";
            EXPECT_EQ(cards->detections(), 1u) << "reported twice";
            const auto left = Dispatch::Clock::now();
            sled->cardRemove();
            ASSERT_TRUE(waitFor([&] { return cards->removals() == 1; }, 3s));
            // Noticed within the poll's half second (plus the older test's 500 ms).
            EXPECT_LE(Dispatch::Clock::now() - left, version >= 257 ? 600ms : 1200ms);
            // Presented again, it is a new detection.
            present(kind, std::string(kind) == "ISO15693" ? kVicinityUid : kClassicUid);
            EXPECT_EQ(cards->detections(), 2u);
            TearDown();
            SetUp();
        }
    }
}

TEST_F(RfSession, AnotherCardOfTheSameKindEndsTheHold) {
    // The held card taken away and another ISO 14443-A card put down at once:
    // the held card's removal is reported and the new card read.
    for (int version : {259, 256}) {
        SCOPED_TRACE("firmware " + std::to_string(version));
        sim::SledConfig config;
        config.rc663Version = version;
        start(config);
        const TVRFCardInfo held = present("Classic1k", kClassicUid);
        ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(held.cardIndex, nullptr));
        const TVRFCardInfo next = present("NTAG213", {4, 1, 2, 3, 4, 5, 6});
        EXPECT_EQ(next.UID, (Bytes{4, 1, 2, 3, 4, 5, 6}));
        EXPECT_TRUE(waitFor([&] { return cards->removals() == 1; }, 3s));
        TearDown();
        SetUp();
    }
}

TEST_F(RfSession, RemovalPollEndsWhenTheFieldClosesOrTheSledLeaves) {
    start();
    const TVRFCardInfo info = present("Classic1k", kClassicUid);
    ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(info.cardIndex, nullptr));
    waitFor([] { return false; }, 1s);
    ASSERT_TRUE(Tavrix::sharedDevice().rfClose(nullptr));
    // The card is still in the field, but no longer held.
    ASSERT_TRUE(waitFor([&] { return cards->removals() == 1; }, 2s));
    EXPECT_FALSE(Tavrix::sharedDevice().removalPollRunning());

    ASSERT_TRUE(Tavrix::sharedDevice().rfInit(0x21, nullptr));
    sled->cardRemove();
    const TVRFCardInfo again = present("Classic1k", kClassicUid);
    ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(again.cardIndex, nullptr));
    sled->detach();
    ASSERT_TRUE(waitFor([&] { return cards->removals() == 2; }, 3s));
    EXPECT_TRUE(waitFor([] { return !Tavrix::sharedDevice().removalPollRunning(); }, 1s));
}

TEST_F(RfSession, SameCardWithinHalfASecondIsNotReportedTwice) {
    sim::SledConfig config;
    config.rc663Version = 256;
    start(config);
    present("Classic1k", kClassicUid);
    // The first resume of the older firmware's test holds the card and
    // restricts detection to its kind, with sleep time-out 200.
    ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(0, nullptr));
    waitFor([] { return false; }, 700ms);
    bool restricted = false;
    for (const auto& f : chipLog())
        if (f.command == 0x03 && f.data == Bytes{0x00, 0x01, 0x00, 0xC8}) restricted = true;
    EXPECT_TRUE(restricted);
    // The chip sees the card again and again; the driver keeps quiet.
    waitFor([] { return false; }, 2s);
    EXPECT_EQ(cards->detections(), 1u);
}

TEST_F(RfSession, WithoutSledTheFieldCannotStart) {
    LibError error;
    EXPECT_FALSE(Tavrix::sharedDevice().rfInit(0x21, &error));
    EXPECT_EQ(error.code, -20);
    EXPECT_EQ(error.message, "No device connected");
    EXPECT_FALSE(Tavrix::sharedDevice().rfClose(&error));
}

}  // namespace
