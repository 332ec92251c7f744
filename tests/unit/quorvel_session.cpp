// The reader object over a simulated reader on the accessory stand-in: the
// session, requests as they reach the reader, responses collected from the
// stream (split, merged, broken), the notifications, and the bounds of the
// transmit ring and the receive accumulator. On the virtual clock; the test
// thread is the main thread, whose run loop carries the reader's streams.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Quorvel/Quorvel.h"
#include "Simulator/Reader/ReaderSimulator.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Posted {
    std::string name;
    QuorvelRfidClass* sender;
    int status;
};

class QuorvelSession : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
        auto& center = Dispatch::NotificationCenter::defaultCenter();
        for (const char* name : {QVRFIDInventoryReceivedNotification, QVRFIDFirmwareReleaseReceivedNotification}) {
            tokens.push_back(center.addObserver(name, std::nullopt, [this](const Dispatch::Notification& n) {
                auto* r = QuorvelRfidClass::readerFromNotification(n);
                posted.push_back({n.name, r, r ? r->Status() : -999});
            }));
        }
        sim = sim::ReaderSimulator::create();
        sim->attach();
        settle();
        reader = QuorvelRfidClass::init();
    }
    void TearDown() override {
        if (reader) reader->QVRFIDDisconnect();
        reader.reset();
        sim.reset();
        settle();
        for (auto t : tokens) Dispatch::NotificationCenter::defaultCenter().removeObserver(t);
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    static void settle() { Clock::advance(0ms); }
    // Steps the clock in 1 ms steps.
    static void pass(Dispatch::Duration d) {
        for (Dispatch::Duration t{}; t < d; t += 1ms) Clock::advance(1ms);
    }
    void connect() {
        ASSERT_EQ(reader->QVRFIDConnect("QRF-0001"), 0);
        ASSERT_TRUE(reader->rscSession());
        settle();
    }
    Bytes lastRequestBytes() const {
        auto log = sim->requestLog();
        return log.empty() ? Bytes{} : log.back().raw;
    }

    std::vector<Dispatch::NotificationCenter::Token> tokens;
    std::vector<Posted> posted;
    std::shared_ptr<sim::ReaderSimulator> sim;
    std::shared_ptr<QuorvelRfidClass> reader;
};

Bytes firmwareAnswer(const std::string& text) {
    sim::AnswerWriter w(1);
    w.u16(1, 124).text(92, text);
    return w.finish();
}

}  // namespace

TEST_F(QuorvelSession, ConnectTakesTheFirstAccessoryWithTheProtocolAndTheExactSerial) {
    // Same serial, protocol not offered; attached first.
    sim::ReaderConfig otherProtocol;
    otherProtocol.protocolStrings = {"com.quorvel.other"};
    auto impostor = sim::ReaderSimulator::create(otherProtocol);
    // The reader's protocol among several.
    sim::ReaderConfig several;
    several.serialNumber = "QRF-0002";
    several.protocolStrings = {"com.quorvel.other", "com.quorvel.rfid.protocol"};
    auto second = sim::ReaderSimulator::create(several);
    sim->detach();
    impostor->attach();
    second->attach();
    sim->attach();
    settle();

    for (const char* serial : {"qrf-0001", "QRF-0001 ", "QRF-9999", ""}) {
        EXPECT_EQ(reader->QVRFIDConnect(serial), 0);
        EXPECT_FALSE(reader->rscSession()) << serial;
    }
    reader->QVRFIDConnect("QRF-0002");
    ASSERT_TRUE(reader->rscSession());
    EXPECT_EQ(reader->rscSession()->accessory()->serialNumber(), "QRF-0002");
    reader->QVRFIDConnect("QRF-0001");
    ASSERT_TRUE(reader->rscSession());
    EXPECT_EQ(reader->rscSession()->accessory(), sim->link()->accessory());
    EXPECT_TRUE(sim->link()->sessionOpen("com.quorvel.rfid.protocol"));
    EXPECT_FALSE(second->link()->sessionOpen("com.quorvel.rfid.protocol")) << "the old session was released";

    EXPECT_EQ(reader->QVRFIDDisconnect(), 0);
    EXPECT_FALSE(reader->rscSession());
    settle();
    EXPECT_FALSE(sim->link()->sessionOpen("com.quorvel.rfid.protocol"));
    EXPECT_EQ(reader->QVRFIDDisconnect(), 0) << "closed already";

    // A request while closed is built and dropped.
    const auto before = sim->requestLog().size();
    EXPECT_EQ(reader->QVRFIDQueryFirmwareRelease(), 0);
    settle();
    EXPECT_EQ(sim->requestLog().size(), before);
    EXPECT_EQ(reader->txQueued(), 0u);
}

TEST_F(QuorvelSession, FirmwareAndInventoryExchanges) {
    connect();
    CommandID = 500;
    EXPECT_EQ(reader->QVRFIDQueryFirmwareRelease(), 0);
    settle();
    EXPECT_EQ(lastRequestBytes(), (Bytes{0x80, 0x01, 0x01, 0xF4, 0, 0, 0x53, 0x58, 0, 18, 0, 0, 0, 8, 0, 1, 0, 124}));
    EXPECT_EQ(reader->lastCommand(), 124);
    EXPECT_EQ(reader->FirmwareRelease(), "qRF mini FW 2.1.0");
    EXPECT_EQ(reader->Status(), 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, QVRFIDFirmwareReleaseReceivedNotification);
    EXPECT_EQ(posted[0].sender, reader.get());

    ASSERT_TRUE(sim->tagsEnter({"E20034", "aabb", "E20034"}));
    EXPECT_EQ(reader->QVRFIDQueryInventory("Source_0", 0), 0);
    settle();
    const Bytes inv = lastRequestBytes();
    ASSERT_EQ(inv.size(), 33u);
    EXPECT_EQ(Bytes(inv.begin() + 2, inv.begin() + 4), (Bytes{0x01, 0xF5})) << "the next message id";
    EXPECT_EQ(Bytes(inv.begin() + 10, inv.end()),
              (Bytes{0, 0, 0, 8, 0, 1, 0, 19, 0, 0, 0, 15, 0, 251, 'S', 'o', 'u', 'r', 'c', 'e', '_', '0', 0}));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].name, QVRFIDInventoryReceivedNotification);
    EXPECT_EQ(reader->Status(), 0);
    ASSERT_EQ(reader->TagNum(), 3);
    auto tags = reader->TagArray();
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(Bytes(tags[0].idBytes, tags[0].idBytes + tags[0].idLength), (Bytes{0xE2, 0x00, 0x34}));
    EXPECT_EQ(Bytes(tags[1].idBytes, tags[1].idBytes + tags[1].idLength), (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(tags[2].idLength, 3);
    EXPECT_EQ(tags[0].logicalSourceText(), "Source_0");

    // A firmware answer after an inventory clears the tags.
    reader->QVRFIDQueryFirmwareRelease();
    settle();
    EXPECT_EQ(reader->TagNum(), 0);
    EXPECT_TRUE(reader->TagArray().empty());

    // Signal strength: its options after the source, in order.
    reader->QVRFIDQueryInventory("Source_0", 1);
    settle();
    EXPECT_EQ(reader->FLAGRSSI(), 1);
    auto rq = sim->requestLog().back();
    std::vector<int> types;
    for (const auto& a : rq.avps) types.push_back(a.type);
    EXPECT_EQ(types, (std::vector<int>{1, 251, 80, 17, 78, 103}));
    EXPECT_EQ(rq.avps[2].value, (Bytes{0, 0}));
    EXPECT_EQ(rq.avps[3].value, (Bytes{0}));
    EXPECT_EQ(rq.avps[5].value, (Bytes{0, 1}));
    reader->QVRFIDQueryInventory("Source_0", 2);
    EXPECT_EQ(reader->FLAGRSSI(), 0);
}

TEST_F(QuorvelSession, ResponsesAreCollectedUntilWhole) {
    connect();
    // A 33-byte firmware answer in reads of 20 and 13 bytes is handled once.
    sim->silent(1);
    reader->QVRFIDQueryFirmwareRelease();
    settle();
    const Bytes answer = firmwareAnswer("FW 1.2.3");
    ASSERT_EQ(answer.size(), 33u);
    sim->sendRaw(Bytes(answer.begin(), answer.begin() + 20));
    settle();
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(reader->lenGlobalRxBuff(), 20u);
    sim->sendRaw(Bytes(answer.begin() + 20, answer.end()));
    settle();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(reader->FirmwareRelease(), "FW 1.2.3");

    // A status answer without text: the status, "Err. AVP", posted all the same.
    sim->silent(1);
    reader->QVRFIDQueryFirmwareRelease();
    settle();
    sim::AnswerWriter w(2);
    w.u16(1, 124).u16(2, 5);
    sim->sendRaw(w.finish());
    settle();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(reader->Status(), 5);
    EXPECT_EQ(reader->FirmwareRelease(), "Err. AVP");

    // Two answers in one read are not one response; the next request starts afresh.
    sim->silent(1);
    reader->QVRFIDQueryFirmwareRelease();
    settle();
    Bytes two = answer;
    for (auto b : answer) two.push_back(b);
    sim->sendRaw(two);
    settle();
    EXPECT_EQ(posted.size(), 2u);
    reader->QVRFIDQueryFirmwareRelease();
    settle();
    EXPECT_EQ(posted.size(), 3u);
    EXPECT_EQ(reader->FirmwareRelease(), "qRF mini FW 2.1.0");

    // The simulator's own split and late answers.
    sim->injectFault(124, {sim::ReaderFault::Split, 5ms, 4});
    reader->QVRFIDQueryFirmwareRelease();
    pass(10ms);
    EXPECT_EQ(posted.size(), 3u);
    pass(10ms);
    EXPECT_EQ(posted.size(), 4u);
    sim->injectFault(std::nullopt, {sim::ReaderFault::Late, 300ms});
    reader->QVRFIDQueryInventory("Source_0", 0);
    pass(299ms);
    EXPECT_EQ(posted.size(), 4u);
    pass(2ms);
    EXPECT_EQ(posted.size(), 5u);
}

TEST_F(QuorvelSession, BrokenAndFailedAnswersStillPostWithTheParsersCode) {
    connect();
    sim->tagsEnter({"E2003412AABBCCDD00000001"});
    struct Case {
        const char* what;
        sim::Malformation kind;
        std::uint16_t command;
        int status;
    } cases[] = {
        {"short AVP length", sim::Malformation::ShortAvpLength, 19, -3},
        {"value past end", sim::Malformation::ValuePastEnd, 19, -3},
        {"source without NUL", sim::Malformation::StringWithoutNul, 19, -3},
        {"ID length 0", sim::Malformation::ZeroIdLength, 19, -3},
        {"ID length past value", sim::Malformation::IdLengthPastValue, 19, -3},
        {"other command", sim::Malformation::WrongCommand, 19, -7},
        {"firmware without NUL", sim::Malformation::StringWithoutNul, 124, -3},
        {"firmware value past end", sim::Malformation::ValuePastEnd, 124, -3},
        {"firmware other command", sim::Malformation::WrongCommand, 124, -7},
    };
    for (const auto& c : cases) {
        posted.clear();
        sim->injectFault(c.command, {sim::ReaderFault::Malformed, 0ms, 1, c.kind});
        if (c.command == 19) {
            reader->QVRFIDQueryInventory("Source_0", 0);
        } else {
            reader->QVRFIDQueryFirmwareRelease();
        }
        settle();
        ASSERT_EQ(posted.size(), 1u) << c.what;
        EXPECT_EQ(posted[0].status, c.status) << c.what;
        EXPECT_EQ(reader->TagNum(), 0) << c.what;
    }
    EXPECT_EQ(reader->FirmwareRelease(), "Err.ChkCommand");

    // Lengths that disagree with the bytes, and garbage: never one whole response.
    for (auto kind :
         {sim::Malformation::HeaderLengthLonger, sim::Malformation::HeaderLengthShorter, sim::Malformation::Garbage}) {
        posted.clear();
        sim->injectFault(19, {sim::ReaderFault::Malformed, 0ms, 1, kind});
        reader->QVRFIDQueryInventory("Source_0", 0);
        settle();
        EXPECT_TRUE(posted.empty()) << static_cast<int>(kind);
    }

    // A failure-status round: the reader's status, no tags; the next round is good.
    sim->failRounds(1, 0x21);
    posted.clear();
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].status, 0x21);
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    EXPECT_EQ(reader->Status(), 0);
    EXPECT_EQ(reader->TagNum(), 1);
}

TEST_F(QuorvelSession, FullSizeAnswerAndTheAccumulatorBound) {
    connect();
    sim->tagsEnter(sim::numberedEpcs(0, 200));
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    EXPECT_EQ(reader->Status(), 0);
    EXPECT_EQ(reader->TagNum(), 134) << "as many 12-byte tags as fit in 10000 bytes";
    EXPECT_GT(reader->lenGlobalRxBuff(), 9900u);

    // More bytes than the accumulator holds: kept up to its size, the rest dropped.
    sim->silent(1);
    posted.clear();
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    Bytes flood(12000, 0x5A);
    flood[0] = 0x00;
    flood[1] = 0x01;
    sim->sendRaw(flood);
    settle();
    EXPECT_EQ(reader->lenGlobalRxBuff(), QuorvelRfidClass::kGlobalRxBufferSize);
    EXPECT_TRUE(posted.empty());
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    EXPECT_EQ(posted.size(), 1u) << "the next request starts afresh";
}

TEST_F(QuorvelSession, AnswerLargerThanTheAccumulatorIsDroppedWhole) {
    connect();
    // A well-formed inventory answer of 12 000 bytes: one tag with a long ID
    // value is enough to make it that large.
    sim::AnswerWriter big(3);
    big.u16(1, 19)
        .text(251, "Source_0")
        .text(34, "Ant1")
        .bytes(16, Bytes{0, 0, 0, 1, 0, 0, 0, 2})
        .u16(18, 1)
        .u16(15, 4);
    big.bytes(17, Bytes(12000 - big.size() - 6 - 8, 0xE2)).u16(2, 0);
    const Bytes oversized = big.finish();
    ASSERT_EQ(oversized.size(), 12000u);
    sim::AnswerWriter small(4);
    small.u16(1, 19).text(251, "Source_0").text(34, "Ant1").bytes(16, Bytes{0, 0, 0, 1, 0, 0, 0, 2}).u16(18, 1);
    small.u16(15, 2).bytes(17, Bytes{0xAB, 0xCD}).u16(2, 0);
    const Bytes good = small.finish();

    sim->silent(1);
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    // In pieces: nothing is posted before its last byte; then it counts as a
    // packet too short to parse.
    for (std::size_t at = 0; at < oversized.size(); at += 3000) {
        EXPECT_TRUE(posted.empty()) << at;
        sim->sendRaw(
            Bytes(oversized.begin() + static_cast<long>(at), oversized.begin() + static_cast<long>(at + 3000)));
        settle();
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, QVRFIDInventoryReceivedNotification);
    EXPECT_EQ(posted[0].status, -7);
    EXPECT_EQ(reader->TagNum(), 0);
    EXPECT_EQ(reader->lenGlobalRxBuff(), 0u);

    // Followed at once by a good answer, in one read: the good one is read.
    posted.clear();
    Bytes both = oversized;
    both.insert(both.end(), good.begin(), good.end());
    sim->sendRaw(both);
    settle();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].status, -7);
    EXPECT_EQ(posted[1].status, 0);
    ASSERT_EQ(reader->TagNum(), 1);
    EXPECT_EQ(reader->TagArray()[0].idLength, 2);

    // An answer longer than its length field can say (the simulator's full
    // field declares 65 535 bytes): what is left after those is skipped up to
    // the next answer.
    const std::vector<std::string> epcs = sim::numberedEpcs(0, 2000);
    sim->tagsEnter(epcs);
    sim->setFullField(true);
    posted.clear();
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].status, -7);
    EXPECT_EQ(reader->rxDiscarding(), 0u);
    sim->clearField();
    sim->tagsEnter({"0102"});
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].status, 0);
    EXPECT_EQ(reader->TagNum(), 1);

    // Bytes left of such an answer that arrive after the next request went out
    // are skipped as well.
    sim->tagsEnter(epcs);
    posted.clear();
    reader->QVRFIDQueryInventory("Source_0", 0);
    settle();
    ASSERT_EQ(posted.size(), 1u);
    sim->silent(1);
    reader->QVRFIDQueryFirmwareRelease();
    settle();
    sim->sendRaw(Bytes(5000, 0x5A));
    sim->sendRaw(firmwareAnswer("FW 9"));
    settle();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(reader->FirmwareRelease(), "FW 9");

    // A firmware answer that large: no release text.
    sim::AnswerWriter long_firmware(5);
    long_firmware.u16(1, 124).text(92, std::string(11000, 'v'));
    posted.clear();
    sim->silent(1);
    reader->QVRFIDQueryFirmwareRelease();
    settle();
    sim->sendRaw(long_firmware.finish());
    settle();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, QVRFIDFirmwareReleaseReceivedNotification);
    EXPECT_EQ(posted[0].status, -7);
    EXPECT_EQ(reader->FirmwareRelease(), "");
}

TEST_F(QuorvelSession, TransmitRingKeepsItsPositionsAndWholeRequests) {
    connect();
    // A failed write leaves the bytes queued, the positions where they were.
    sim->link()->failStreams();
    settle();
    reader->QVRFIDQueryFirmwareRelease();
    EXPECT_EQ(reader->txQueued(), 18u);
    reader->QVRFIDQueryFirmwareRelease();
    EXPECT_EQ(reader->txQueued(), 36u);
    EXPECT_EQ(reader->txCountTotal(), 36u);
    reader->QVRFIDDisconnect();
    EXPECT_EQ(reader->txQueued(), 0u) << "a closed session keeps nothing to send";

    connect();
    sim->clearLog();
    // With the stream taking nothing, the ring fills up to whole requests only.
    sim->link()->setWritesStalled(true);
    for (int i = 0; i < 60; ++i) reader->QVRFIDQueryFirmwareRelease();
    const std::size_t queued = reader->txQueued();
    EXPECT_LE(queued, QuorvelRfidClass::kTxBufferSize - 1);
    EXPECT_EQ(queued, 56u * 18u);
    // Small writes, and requests that wrap around the ring's end.
    sim->link()->setMaxWriteChunk(7);
    sim->link()->setWritesStalled(false);
    pass(5ms);
    for (int i = 0; i < 5; ++i) {
        reader->QVRFIDQueryInventory("Source_0", 0);
        pass(2ms);
    }
    EXPECT_EQ(reader->txQueued(), 0u);
    auto log = sim->requestLog();
    ASSERT_EQ(log.size(), 61u);
    for (const auto& r : log) EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(log.back().command, 19);
    EXPECT_EQ(sim->malformedRequests(), 0u);
}

TEST_F(QuorvelSession, EachReaderPostsWithItselfAsSender) {
    sim::ReaderConfig c2;
    c2.serialNumber = "QRF-0002";
    c2.firmwareRelease = "second";
    auto sim2 = sim::ReaderSimulator::create(c2);
    sim2->attach();
    settle();
    connect();
    auto other = QuorvelRfidClass::init();
    other->QVRFIDConnect("QRF-0002");
    ASSERT_TRUE(other->rscSession());
    settle();
    other->QVRFIDQueryFirmwareRelease();
    settle();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].sender, other.get());
    EXPECT_EQ(other->FirmwareRelease(), "second");
    EXPECT_EQ(reader->FirmwareRelease(), "");
    other->QVRFIDDisconnect();
}
