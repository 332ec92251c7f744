// The encrypted head's command layer: the head packet exchange against a
// transport that answers what the test says, and the facade's head
// operations against the simulated sled's head (key versions, key ids of
// the encryption setting, the masked texts of a swipe).
#include <algorithm>

#include "Tavrix/Library/link/EmsrCommands.h"
#include "Tavrix/Library/misc/TVCrypto.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/misc/TavrixSettings.h"
#include "tests/support/Hex.h"
#include "tests/support/tavrix_rig.h"

namespace tavrix_test {
namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A transport owned by this test: it records each request and answers the
// next reply the test queued (as bytes, and the length it claims).
struct FakeHead {
    struct Reply {
        Bytes bytes;
        int claimed;  // what the transport answers: usually bytes.size()
    };
    std::vector<Bytes> requests;
    std::vector<Reply> replies;

    static FakeHead& shared() {
        static FakeHead* head = [] {
            auto* h = new FakeHead;
            emsrSetCallbacks(
                h, [h](std::span<const std::uint8_t> request, std::uint8_t* reply, std::size_t capacity, int) {
                    h->requests.emplace_back(request.begin(), request.end());
                    if (h->replies.empty()) return -1;
                    Reply next = h->replies.front();
                    h->replies.erase(h->replies.begin());
                    std::copy_n(next.bytes.begin(), std::min(next.bytes.size(), capacity), reply);
                    return next.claimed;
                });
            return h;
        }();
        return *head;
    }
    void answer(const Bytes& bytes) { replies.push_back({bytes, static_cast<int>(bytes.size())}); }
    void answer(const Bytes& bytes, int claimed) { replies.push_back({bytes, claimed}); }
};

TEST(TavrixHeadExchange, RepliesAreCheckedAgainstTheBytesPresent) {
    FakeHead& head = FakeHead::shared();
    head.requests.clear();
    const void* owner = &head;
    std::uint32_t version = 99;
    struct Case {
        const char* label;
        std::vector<FakeHead::Reply> replies;
        int rc;
    };
    const Case cases[] = {
        {"no reply", {}, -11005},
        {"fewer than 4 bytes", {{hexBytes("51 00 00"), 3}}, -11005},
        {"more than the buffer holds", {{hexBytes("51 00 00 00"), 513}}, -11005},
        {"a length past the bytes", {{hexBytes("51 00 00 06 28 02 00 00 00"), 9}}, -6},
        {"a payload too short for the version", {{hexBytes("51 00 00 03 28 02 00"), 7}}, -6},
        {"no permission", {{hexBytes("51 02 00 00"), 4}}, -11002},
        {"a version", {{hexBytes("51 00 00 06 28 02 01 02 03 04"), 10}}, 0},
    };
    for (const auto& c : cases) {
        head.replies = c.replies;
        EXPECT_EQ(emsrGetKeyVersion(owner, 2, &version), c.rc) << c.label;
    }
    EXPECT_EQ(version, 0x01020304u);
    EXPECT_EQ(head.requests.back(), hexBytes("51 00 00 02 28 02"));
    EXPECT_EQ(TVUNIGlobals::emsrError(-11002).message, "Encrypted magnetic head no permission error");

    // A reply that claims bytes it did not write reads zeros, never the bytes
    // of an earlier reply.
    head.answer(hexBytes("51 00 00 06 28 02 0A 0B 0C 0D"));
    EXPECT_EQ(emsrGetKeyVersion(owner, 2, &version), 0);
    head.answer(hexBytes("51 00 00 06"), 10);
    EXPECT_EQ(emsrGetKeyVersion(owner, 2, &version), 0);
    EXPECT_EQ(version, 0u);
}

TEST(TavrixHeadExchange, SetEncryptionRetriesWithTheAlgorithmAlone) {
    FakeHead& head = FakeHead::shared();
    head.requests.clear();
    head.answer(hexBytes("51 04 00 00"));  // refused: syntax error
    head.answer(hexBytes("51 00 00 00"));
    EXPECT_EQ(emsrSetEncryption(&head, 2, 1, {}), 0);
    ASSERT_EQ(head.requests.size(), 2u);
    EXPECT_EQ(head.requests[0], hexBytes("51 00 00 03 31 02 01"));
    EXPECT_EQ(head.requests[1], hexBytes("51 00 00 02 31 02"));
    // Refused twice: the second answer counts.
    head.answer(hexBytes("51 04 00 00"));
    head.answer(hexBytes("51 01 00 00"));
    EXPECT_EQ(emsrSetEncryption(&head, 2, -1, {}), -11001);
    EXPECT_EQ(head.requests[2], hexBytes("51 00 00 02 31 02")) << "key id -1 is left out";
    // The request is built in 256 bytes.
    EXPECT_EQ(emsrSetEncryption(&head, 2, 1, Bytes(254, 0)), -9);
    EXPECT_EQ(head.requests.size(), 4u);
    // A payload past 508 bytes is not sent at all.
    EXPECT_EQ(emsrLoadKey(&head, Bytes(509, 0x2B)), -9);
    EXPECT_EQ(head.requests.size(), 4u);
}

TEST(TavrixHeadExchange, MaskedDataOnlyFromFirmware214On) {
    FakeHead& head = FakeHead::shared();
    head.requests.clear();
    std::vector<std::uint8_t> record;
    const Bytes firmware = bytesOfText("HEAD FIRMWARE   ");
    // Firmware 2.13 (bytes 16 and 17: 2, 13).
    head.answer(cat({hexBytes("01 00 00 12"), firmware, {2, 13}}));
    int version = 0;
    ASSERT_EQ(emsrGetFirmwareVersion(&head, &version), 0);
    EXPECT_EQ(version, 213);
    EXPECT_EQ(emsrGetMaskedData(&head, &record), -7);
    EXPECT_EQ(head.requests.size(), 1u) << "nothing sent below 214";
    head.answer(cat({hexBytes("01 00 00 12"), firmware, {2, 14}}));
    ASSERT_EQ(emsrGetFirmwareVersion(&head, &version), 0);
    head.answer(hexBytes("51 00 00 05 00 01 00 00 41"));
    EXPECT_EQ(emsrGetMaskedData(&head, &record), 5);
    EXPECT_EQ(record, hexBytes("00 01 00 00 41 00")) << "followed by a 0 byte";
    EXPECT_EQ(head.requests.back(), hexBytes("51 00 00 01 36"));
}

// The head packets of the sled's command log: the data of each 0x21 command.
std::vector<Bytes> headPackets(const sim::SledSimulator& sled) {
    std::vector<Bytes> out;
    for (const auto& c : sled.commandLog())
        if (c.channel == 0 && c.code == 0x21) out.push_back(c.data);
    return out;
}

using TavrixHead = SledRig;

TEST_F(TavrixHead, EncryptionKeyIdRules) {
    attach();
    ASSERT_TRUE(connect());
    Tavrix& tavrix = Tavrix::sharedDevice();
    struct Case {
        int algorithm, keyID;
        std::optional<std::map<std::string, std::string>> params;
        std::vector<Bytes> sent;  // head payloads
        bool ok;
    };
    const Case cases[] = {
        {2, 1, std::nullopt, {hexBytes("31 02 01")}, true},
        {2, -1, std::nullopt, {hexBytes("31 02 01")}, true},  // the default key id of algorithm 2
        // Algorithms 3 and 4 (the head knows only 2, so it refuses and they
        // go again with the algorithm alone): key ids below 32 are raised by
        // 32; -1 is the table's 32, which is not below 32.
        {3, -1, std::nullopt, {hexBytes("31 03 20"), hexBytes("31 03")}, false},
        {3, 5, std::nullopt, {hexBytes("31 03 25"), hexBytes("31 03")}, false},
        {4, 40, std::nullopt, {hexBytes("31 04 28"), hexBytes("31 04")}, false},
        {11, -1, std::nullopt, {hexBytes("31 0B 09"), hexBytes("31 0B")}, false},
        {13, 7, std::nullopt, {hexBytes("31 02 01")}, true},  // sent as algorithm 2, key 1
        {8, 3, std::nullopt, {}, true},                       // nothing sent
        {2, 1, std::map<std::string, std::string>{{"keyID", "9"}}, {hexBytes("31 02 09")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.algorithm) + "/" + std::to_string(c.keyID));
        sled->clearLog();
        LibError error;
        EXPECT_EQ(tavrix.emsrSetEncryption(c.algorithm, c.keyID, c.params, &error), c.ok) << error.message;
        std::vector<Bytes> sent;
        for (const Bytes& packet : headPackets(*sled)) sent.emplace_back(packet.begin() + 4, packet.end());
        EXPECT_EQ(sent, c.sent);
        if (!c.ok) {
            EXPECT_EQ(error.code, -11004);
            EXPECT_EQ(error.message, "Encrypted magnetic head command syntax error");
        }
    }
    EXPECT_EQ(tavrix.encryptionAlgorithm(), 2);
    EXPECT_EQ(sled->headEncryption(), std::make_pair(2, 9));
    EXPECT_TRUE(tavrix.emsrIncludeSentinels());
    tavrix.emsrSetEncryption(8, 1, std::map<std::string, std::string>{{"includeSentinels", "NO"}}, nullptr);
    EXPECT_FALSE(tavrix.emsrIncludeSentinels());
    EXPECT_EQ(tavrix.encryptionAlgorithm(), 8);
    tavrix.emsrSetEncryption(2, 1, std::nullopt, nullptr);
}

TEST_F(TavrixHead, ActiveHeadAndKeyVersions) {
    Tavrix& tavrix = Tavrix::sharedDevice();
    LibError error;
    EXPECT_FALSE(tavrix.emsrSetActiveHead(0, &error)) << "no sled connected";
    EXPECT_EQ(error.code, -7);
    attach();
    ASSERT_TRUE(connect());
    EXPECT_TRUE(tavrix.emsrSetActiveHead(0, &error));
    EXPECT_FALSE(tavrix.emsrSetActiveHead(1, &error));
    EXPECT_EQ(error.message, "Emulated head not supported on this hardware");
    EXPECT_FALSE(tavrix.emsrSetActiveHead(2, &error));
    EXPECT_EQ(error.code, -9);
    EXPECT_EQ(error.message, "Invalid argument: active");

    std::uint32_t version = 7;
    ASSERT_TRUE(tavrix.emsrGetKeyVersion(2, &version, &error)) << error.message;
    EXPECT_EQ(version, 0u) << "a fresh head holds no loading key";
    // A refused block fails with the head's status; a good one sets the slot.
    Bytes block = cat({hexBytes("2B FF 02 00000002"), Bytes(32, 'k')});
    Bytes digest(32, 0);
    EXPECT_FALSE(tavrix.emsrLoadKey(cat({block, digest}), &error));
    EXPECT_EQ(error.code, -11022);
    const auto good = TVCrypto::sha256(block);
    ASSERT_TRUE(tavrix.emsrLoadKey(cat({block, Bytes(good.begin(), good.end())}), &error)) << error.message;
    ASSERT_TRUE(tavrix.emsrGetKeyVersion(2, &version, &error));
    EXPECT_EQ(version, 2u);
    EXPECT_EQ(sled->headKeys(), "2 2");
    // The log keeps the load's header, not the key.
    const auto packets = headPackets(*sled);
    const auto load =
        std::find_if(packets.begin(), packets.end(), [](const Bytes& p) { return p.size() > 4 && p[4] == 0x2B; });
    ASSERT_NE(load, packets.end());
    EXPECT_EQ(*load, cat({hexBytes("51 00 00 47"), hexBytes("2B FF 02 00000002")}));
}

TEST_F(TavrixHead, SwipesFetchTheMaskedTextsFromFirmware214On) {
    struct MaskedListener : TavrixDelegate {
        std::vector<std::string> heard;
        bool magneticCardEncryptedDataMasked(int a, int t, const Bytes& block, const Text& m1, const Text& m2,
                                             const Text& m3) override {
            heard.push_back(std::to_string(a) + " " + std::to_string(t) + " " + std::to_string(block.size()) + " " +
                            m1.value_or("<none>") + " " + m2.value_or("<none>") + " " + m3.value_or("<none>"));
            return true;
        }
    };
    auto listener = std::make_shared<MaskedListener>();
    Tavrix::sharedDevice().addDelegate(listener);
    for (int firmware : {2015, 213}) {
        SCOPED_TRACE(firmware);
        sim::SledConfig config;
        config.headFirmware = firmware;
        attach(config);
        ASSERT_TRUE(connect());
        sled->clearLog();
        listener->heard.clear();
        ASSERT_TRUE(sled->swipe({"%B4111111111111111^DOE/JOHN^2512101?", ";4111111111111111=2512101?", ""}));
        ASSERT_TRUE(waitFor([&] { return !listener->heard.empty(); }, 1s));
        const auto packets = headPackets(*sled);
        if (firmware >= 214) {
            EXPECT_EQ(listener->heard[0],
                      "2 3 96 %B411111******1111^DOE/JOHN^2512101? ;411111******1111=2512101? <none>");
            ASSERT_EQ(packets.size(), 1u);
            EXPECT_EQ(packets[0], hexBytes("51 00 00 01 36"));
        } else {
            EXPECT_EQ(listener->heard[0], "2 3 96 <none> <none> <none>");
            EXPECT_TRUE(packets.empty());
        }
        Tavrix::sharedDevice().disconnect();
        sled->detach();
        waitFor([] { return !EAManager::sharedManager().connected(); }, 5s);
    }
}

TEST_F(TavrixHead, AHeadWithoutTheHostsKeysIsReadWithTheDefaultKey) {
    // The library's default key set to the simulated head's own: a swipe on a
    // head with no session key arrives as plain tracks, never encrypted.
    struct TrackListener : TavrixDelegate {
        std::vector<std::string> heard;
        bool magneticCardData(const Text& t1, const Text& t2, const Text& t3) override {
            heard.push_back(t1.value_or("<none>") + " " + t2.value_or("<none>") + " " + t3.value_or("<none>"));
            return true;
        }
        bool magneticCardEncryptedData(int, int, const Bytes&) override {
            heard.push_back("encrypted");
            return true;
        }
    };
    auto listener = std::make_shared<TrackListener>();
    Tavrix::sharedDevice().addDelegate(listener);
    TavrixSettings::setDefaultStripeKeyAES256(sim::SledConfig::defaultHeadKey());
    attach();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(sled->swipe({"%ABC?", ";123?", ";3?"}));
    ASSERT_TRUE(waitFor([&] { return !listener->heard.empty(); }, 1s));
    TavrixSettings::setDefaultStripeKeyAES256(std::nullopt);
    ASSERT_TRUE(sled->swipe({"%ABC?", "", ""}));
    ASSERT_TRUE(waitFor([&] { return listener->heard.size() == 2; }, 1s));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"%ABC? ;123? ;3?", "encrypted"}));
}

}  // namespace
}  // namespace tavrix_test
