// FeliCa and ST SRI cards below the facade (set-up, the FeliCa read frame
// and its answers) and the iCLASS SE module's link: its envelope and
// BER-TLV requests byte for byte (lengths against OpenSSL's ASN.1 parser),
// the dispatcher's answers and time-out, and the RF start of an "HD" sled
// against the simulated module. On the virtual clock.
#include <gtest/gtest.h>

#include "tests/support/rf_rig.h"

#include <deque>

#include <openssl/asn1.h>

#include "Simulator/Sled/RC663Chip.h"
#include "Tavrix/Library/rf/BerTlv.h"
#include "Tavrix/Library/rf/RFWrapper.h"
#include "Tavrix/Library/rf/TVRFCardInfo.h"
#include "Tavrix/Library/rf/felica.h"
#include "Tavrix/Library/rf/iClassLink.h"
#include "Tavrix/Library/rf/rf.h"

using namespace tavrix_test;

namespace {

const Bytes kIdm = {0x01, 0x2E, 0x4C, 0x3A, 0x11, 0x22, 0x33, 0x44};

// ---- FeliCa and ST below the facade, against a scripted card ----------------------

class FelicaLayer : public ::testing::Test {
protected:
    void SetUp() override {
        rf::rfInit();
        index = rf::rfNextCardIndex();
        rf::rfUpdateCard(index, [](rf::Card& c) {
            c.protocol = rf::kProtocolFelica;
            c.setUid(kIdm);
        });
        rf::rfSetHooks(
            [this](int, std::span<const std::uint8_t> frame, int, Bytes& answer) {
                frames.emplace_back(frame.begin(), frame.end());
                if (answers.empty()) return -6;
                answer = answers.front();
                answers.pop_front();
                return 0;
            },
            nullptr);
    }
    void TearDown() override { rf::rfSetHooks(nullptr, nullptr); }

    // An answer as the drivers leave it: response code, IDm, data.
    void answer(std::uint8_t code, Bytes data) {
        Bytes a{code};
        a.insert(a.end(), kIdm.begin(), kIdm.end());
        a.insert(a.end(), data.begin(), data.end());
        answers.push_back(a);
    }

    int index = 0;
    std::vector<Bytes> frames;
    std::deque<Bytes> answers;
};

TEST_F(FelicaLayer, SetUpGivesTheBlockSizes) {
    EXPECT_TRUE(rf::felicaInitCard(index));
    EXPECT_EQ(rf::rfCard(index).blockSize, 16);
    EXPECT_TRUE(rf::stInitCard(index));
    EXPECT_EQ(rf::rfCard(index).blockSize, 4);
    EXPECT_EQ(rf::rfCard(index).nBlocks, 0);
    EXPECT_TRUE(frames.empty());
}

TEST_F(FelicaLayer, ReadFrameAndItsAnswers) {
    // Two blocks of service 0x0900 (its bytes as given), from block 3.
    Bytes data(32);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    Bytes good{0x00, 0x00, 0x02};
    good.insert(good.end(), data.begin(), data.end());
    answer(0x07, good);
    int count = 2;
    Bytes out;
    ASSERT_EQ(rf::felicaRead(index, 0x0900, 3, &count, out), 0);
    Bytes frame{0x12, 0x06};
    frame.insert(frame.end(), kIdm.begin(), kIdm.end());
    frame.insert(frame.end(), {0x01, 0x09, 0x00, 0x02, 0x80, 0x03, 0x80, 0x04});
    EXPECT_EQ(frames.at(0), frame);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out, data);
    // Status flags not both 0; an answer no longer than an IDm; a block
    // count past the data (only what came is given out).
    answer(0x07, {0x01, 0xA6});
    EXPECT_EQ(rf::felicaRead(index, 0x0900, 0, &count, out), -20);
    answers.push_back(Bytes(8, 0));
    EXPECT_EQ(rf::felicaRead(index, 0x0900, 0, &count, out), -6);
    answer(0x07, {0x00, 0x00, 0x05, 1, 2, 3});
    count = 5;
    EXPECT_EQ(rf::felicaRead(index, 0x0900, 0, &count, out), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(out.empty());
    // More blocks than were asked for: only those asked for.
    Bytes three{0x00, 0x00, 0x03};
    three.resize(3 + 48, 0x5A);
    answer(0x07, three);
    count = 2;
    EXPECT_EQ(rf::felicaRead(index, 0x0900, 0, &count, out), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out, Bytes(32, 0x5A));
}

TEST_F(FelicaLayer, ACardThatNeverAnswersIsTriedThreeTimes) {
    frames.clear();
    int count = 1;
    Bytes out;
    EXPECT_EQ(rf::felicaRead(index, 0x0900, 0, &count, out), -6);
    EXPECT_EQ(frames.size(), 3u);
}

// ---- the module's requests -------------------------------------------------------

TEST(SamRequests, EnvelopeAndTlvsByteForByte) {
    EXPECT_EQ(sam::frame(sam::serialNumberRequest()), (Bytes{0xA0, 0xDA, 0x02, 0x63, 0x00, 0x00, 0x0A, 0x44, 0x0A, 0x44,
                                                             0x00, 0x00, 0x00, 0xA0, 0x02, 0x96, 0x00, 0x00, 0x00}));
    EXPECT_EQ(sam::rfAnswerRequest(nullptr, 0x0020),
              (Bytes{0xBD, 0x08, 0xA0, 0x06, 0xA0, 0x04, 0x81, 0x02, 0x00, 0x20}));
    const Bytes card = {0x11, 0x22, 0x33};
    EXPECT_EQ(sam::rfAnswerRequest(&card, 0x0000),
              (Bytes{0xBD, 0x0D, 0xA0, 0x0B, 0xA0, 0x09, 0x80, 0x03, 0x11, 0x22, 0x33, 0x81, 0x02, 0x00, 0x00}));
    EXPECT_EQ(sam::acknowledgeRequest(), (Bytes{0xBD, 0x02, 0x8A, 0x00}));
}

TEST(SamRequests, TlvLengthsAsOpenSslReadsThem) {
    for (std::size_t n : {0u, 1u, 5u, 127u, 128u, 200u, 255u, 256u, 1000u}) {
        for (std::uint8_t tag : {std::uint8_t{0xA0}, std::uint8_t{0x80}, std::uint8_t{0x96}}) {
            const Bytes value(n, 0x5A);
            const Bytes tlv = rf::berTlv(tag, value);
            const unsigned char* p = tlv.data();
            long length = 0;
            int asn1Tag = 0, asn1Class = 0;
            const int flags = ASN1_get_object(&p, &length, &asn1Tag, &asn1Class, static_cast<long>(tlv.size()));
            ASSERT_FALSE(flags & 0x80) << "OpenSSL refused the TLV of " << n << " bytes";
            EXPECT_EQ(length, static_cast<long>(n));
            EXPECT_EQ(asn1Class, V_ASN1_CONTEXT_SPECIFIC);
            EXPECT_EQ(asn1Tag, tag & 0x1F);
            EXPECT_EQ(static_cast<bool>(flags & V_ASN1_CONSTRUCTED), static_cast<bool>(tag & 0x20));
            EXPECT_EQ(static_cast<std::size_t>(p - tlv.data()) + n, tlv.size());
            // And back.
            const auto parsed = rf::parseBerTlvs(tlv);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->at(0).value, value);
        }
    }
    // Lengths past the end (one byte past too), long forms cut short, and
    // forms BER does not give this module are refused.
    for (const Bytes& bad :
         {Bytes{0xA0, 0x05, 0x01}, Bytes{0xA1, 0x02, 0x00}, Bytes{0xA0, 0x82, 0x01}, Bytes{0xA0, 0x81, 0x80},
          Bytes{0xA0, 0x83, 0x00, 0x00, 0x01}, Bytes{0xA0}, Bytes{0x9F, 0x01, 0x00}})
        EXPECT_FALSE(rf::parseBerTlvs(bad));
}

// ---- the dispatcher -------------------------------------------------------------------

// An answer: 00, node, 00 00, length, payload, status word.
Bytes samAnswer(std::uint8_t node, const Bytes& payload, std::uint16_t status = 0x9000) {
    Bytes a{0x00,
            node,
            0x00,
            0x00,
            static_cast<std::uint8_t>(payload.size() >> 8),
            static_cast<std::uint8_t>(payload.size())};
    a.insert(a.end(), payload.begin(), payload.end());
    a.push_back(static_cast<std::uint8_t>(status >> 8));
    a.push_back(static_cast<std::uint8_t>(status));
    return a;
}

class SamDispatcher : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Dispatch::Clock::useVirtual(); }
    void SetUp() override { sam::resetForTesting(); }
    void feed(const Bytes& bytes) { iClassDataAvailable(bytes.data(), bytes.size()); }
};

TEST_F(SamDispatcher, AnswersAndTheirFailures) {
    Bytes out;
    feed(samAnswer(0x44, {0xBD, 0x02, 0x8A, 0x00}));
    EXPECT_EQ(sam::dispatcher(&out), 4);
    EXPECT_EQ(out, (Bytes{0xBD, 0x02, 0x8A, 0x00}));
    feed(samAnswer(0x44, {}, 0x6A82));
    EXPECT_EQ(sam::dispatcher(&out), -2);
    // The RF node answers a TLV A1; anything else, or a length past the end, is -1.
    feed(samAnswer(0x14, {0xA5, 0x00}));
    EXPECT_EQ(sam::dispatcher(&out), -1);
    feed(samAnswer(0x14, {0xA1, 0x09, 0x00}));
    EXPECT_EQ(sam::dispatcher(&out), -1);
    // The core node's A5 {82}.
    feed(samAnswer(0x01, {0xA5, 0x02, 0x82, 0x00}));
    EXPECT_EQ(sam::dispatcher(&out), 4);
}

TEST_F(SamDispatcher, AnAnswerNeedsItsEightFramingBytes) {
    // Six bytes before the payload and the status word after: eight bytes
    // are an empty answer, seven are none.
    Bytes out{0x01};
    EXPECT_EQ(sam::handleAnswer(Bytes{0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x90, 0x00}, &out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(sam::handleAnswer(Bytes{0x00, 0x44, 0x00, 0x00, 0x00, 0x90, 0x00}, &out), std::nullopt);
}

TEST_F(SamDispatcher, GivesUpAfterTwoSecondsWithoutAnAnswer) {
    int result = 0;
    // Too short for its framing, or more than the buffer holds: no answer.
    feed(Bytes{0x00, 0x44, 0x90, 0x00});
    feed(Bytes(600, 0x44));
    const Dispatch::Duration took = onThread([&] { result = sam::dispatcher(nullptr); });
    EXPECT_EQ(result, -1);
    EXPECT_GE(took, 2000ms);
    EXPECT_LE(took, 2010ms);
}

// ---- against the simulated sled ----------------------------------------------------

class SledKinds : public RfSledRig {
protected:
    void start(const std::string& model, int kinds) {
        attachModel(model);
        ASSERT_TRUE(startField(kinds));
    }
};

TEST_F(SledKinds, FelicaAndStOnTheRc663) {
    start("OBCMR6", 0x65);
    const TVRFCardInfo felica = present("FeliCa", kIdm);
    EXPECT_EQ(felica.type, rf::kCardFelica);
    EXPECT_EQ(felica.UID, kIdm);
    EXPECT_EQ(felica.blockSize, 16);
    EXPECT_EQ(felica.felicaPMm, (Bytes{0x01, 0x20, 0x22, 0x04, 0x27, 0x67, 0x97, 0xFF}));
    {
        rf::RFCardLock lock;
        int count = 1;
        Bytes block;
        ASSERT_EQ(rf::felicaRead(felica.cardIndex, 0x0900, 0, &count, block), 0);
        EXPECT_EQ(block.at(0), 0xF0);
    }
    // The RC663 carried it as protocol 4 with the FeliCa length byte.
    Bytes frame{0x10, 0x06};
    frame.insert(frame.end(), kIdm.begin(), kIdm.end());
    frame.insert(frame.end(), {0x01, 0x09, 0x00, 0x01, 0x80, 0x00});
    EXPECT_EQ(chipLog().back().protocol, 4);
    EXPECT_EQ(chipLog().back().data, frame);
    // Held while it stays: the detection pass looks for FeliCa cards.
    ASSERT_TRUE(Tavrix::sharedDevice().rfRemoveCard(felica.cardIndex, nullptr));
    waitFor([] { return false; }, 2s);
    EXPECT_EQ(cards->removals(), 0u);
    sled->cardRemove();
    ASSERT_TRUE(waitFor([&] { return cards->removals() == 1; }, 2s));

    const TVRFCardInfo st = present("STSRI", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x33, 0xD0});
    EXPECT_EQ(st.type, rf::kCardStSri);
    EXPECT_EQ(st.blockSize, 4);
    EXPECT_EQ(st.nBlocks, 0);
}

TEST_F(SledKinds, TheModulesSerialNumberAtTheRfStart) {
    start("OBCMR6HD", 0x21);
    const auto log = sled->samLog();
    // The start closes any earlier session first, so the module is told
    // "off" before "on".
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].what, "off");
    EXPECT_EQ(log[1].what, "on");
    EXPECT_EQ(log[2].what, "serial number");
    EXPECT_EQ(log[2].payload, sam::serialNumberRequest());
    // The module's RF exchange went out as a PicoPass frame, found no iCLASS
    // card, and was answered with status 0x0020.
    bool picoPass = false;
    for (const auto& f : chipLog())
        if (f.protocol == 6 && f.command == 0x02) picoPass = f.data == Bytes{0xFF, 0x00, 0x0C, 0x00, 0x00, 0x15, 0x0C};
    EXPECT_TRUE(picoPass);
    EXPECT_EQ(log[3].what, "rf answer");
    EXPECT_EQ(log[3].payload, sam::rfAnswerRequest(nullptr, 0x0020));
    EXPECT_EQ(log[4].what, "acknowledge");
    // Cards read as on any sled.
    EXPECT_EQ(present("Classic1k", {0xDE, 0xAD, 0xBE, 0xEF}).type, rf::kCardMifareClassic1K);
}

TEST_F(SledKinds, ASilentModuleDelaysTheRfStartByTwoSeconds) {
    attachModel("OBCMR6HD");
    sled->setSamSilent(true);
    bool fieldOn = false;
    const Dispatch::Duration took = onThread([&] { fieldOn = Tavrix::sharedDevice().rfInit(0x21, nullptr); });
    EXPECT_TRUE(fieldOn);
    EXPECT_GE(took, 2000ms);
    EXPECT_LT(took, 2300ms);
    EXPECT_EQ(present("NTAG213", {4, 1, 2, 3, 4, 5, 6}).type, rf::kCardMifareUltralight);
}

}  // namespace
