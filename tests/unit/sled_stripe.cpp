// The sled device's stripes: the keys loaded into the simulated encrypted
// head, swipes decrypted into tracks and payment-card fields in every read
// mode, the stripe script, the 10 s clearing of a stripe's payload, and the
// decrypted block's track markers.
#include "tests/support/sled_rig.h"

#include "tests/support/CipherOracle.h"
#include "tests/support/Hex.h"

namespace sled_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kLoadingKey = "12345678901234567890123456789012";
const std::string kOtherKey = "abcdefghijabcdefghijabcdefghij12";
const std::string kPaymentTrack1 = "%B4111111111111111^DOE/JOHN^25121011234000?";
const std::string kPaymentTrack2 = ";4111111111111111=25121011234567890?";
const std::string kPaymentFields = "DOE/JOHN\rJohn\rDoe\r4111111111111111\r101\r1234567890\r12\r2025";
const Result kNoStripeKey{-40, "Stripe key has wrong length or has not been set"};

Bytes encrypted(const Bytes& key, const Bytes& plain) { return oracleCbc(EVP_aes_256_cbc(), true, key, plain); }

// The "data" of the first dictionary of each item of a payload.
std::vector<std::string> stripesIn(const std::string& payload) { return barcodesIn(payload); }

std::string headError(int code, const std::string& text) {
    return "Error Domain=com.tavrix.errors Code=" + std::to_string(code) + " \"" + text +
           "\" UserInfo={NSLocalizedDescription=" + text + "}";
}

class SledStripe : public SledDevice {
protected:
    // A connected sled whose head holds the loading key and a session key.
    std::shared_ptr<cVardaOmnira> keyedSled() {
        attach();
        auto device = connectSled();
        if (!device) return nullptr;
        EXPECT_EQ(onCaller([&] { return device->setLoadingKey(kLoadingKey, "any"); }).result, (Result{0, "0"}));
        EXPECT_EQ(onCaller([&] { return device->setSessionKey(kLoadingKey); }).result, (Result{0, "0"}));
        return device;
    }
    Result call(const std::function<Result()>& operation) { return onCaller(operation).result; }
};

TEST_F(SledStripe, KeysLoadIntoTheHead) {
    auto offline = cVardaOmnira::init(kSled, DeviceType::VardaOmnira);
    EXPECT_EQ(offline->setSessionKey(kLoadingKey), (Result{-80, "Couldn't set the real head on the device."}));
    offline->disconnect();

    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    // Key texts are their UTF-8 bytes, exactly 32.
    EXPECT_EQ(device->setLoadingKey("short", ""), (Result{-80, "Invalid key"}));
    EXPECT_EQ(device->setLoadingKey(std::string(31, 'k') + "\xC3\xA9", ""), (Result{-80, "Invalid key"}));
    EXPECT_EQ(device->setSessionKey(std::string(33, 'k')), (Result{-80, "Invalid key"}));
    // Before any loading key the head refuses an encrypted session key.
    EXPECT_EQ(call([&] { return device->setSessionKey(kLoadingKey); }),
              (Result{-80, headError(-11002, "Encrypted magnetic head no permission error")}));
    EXPECT_EQ(sled->headKeys(), "");

    // The first loading key goes plain; the old key is not looked at. Sixteen
    // two-byte characters make 32 bytes.
    const std::string twoByteKey = [] {
        std::string key;
        for (int i = 0; i < 16; ++i) key += "\xC3\xA9";
        return key;
    }();
    EXPECT_EQ(call([&] { return device->setLoadingKey(twoByteKey, ""); }), (Result{0, "0"}));
    EXPECT_EQ(sled->headKeys(), "2 2");
    EXPECT_EQ(call([&] { return device->setSessionKey(twoByteKey); }), (Result{0, "0"}));
    EXPECT_EQ(sled->headKeys(), "1 2\r2 2");
    const auto session = device->delegate()->aesSessionKey();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->size(), 32u);
    for (std::uint8_t digit : *session) EXPECT_TRUE(digit >= '0' && digit <= '9');

    // A session key the head refuses leaves the stored one as it was.
    EXPECT_EQ(call([&] { return device->setSessionKey(kOtherKey); }),
              (Result{-80, headError(-11022, "Encrypted magnetic head invalid signature")}));
    EXPECT_EQ(device->delegate()->aesSessionKey(), session);

    // Changing the loading key needs the old one: 31 bytes are refused before
    // the head is asked, a wrong one by the head, which keeps its key.
    EXPECT_EQ(call([&] { return device->setLoadingKey(kOtherKey, std::string(31, '1')); }),
              (Result{-50, "Old key is invalid"}));
    EXPECT_EQ(call([&] { return device->setLoadingKey(kOtherKey, kLoadingKey); }),
              (Result{-80, headError(-11022, "Encrypted magnetic head invalid signature")}));
    EXPECT_TRUE(device->delegate()->sessionKeyIsSet());
    EXPECT_EQ(call([&] { return device->setLoadingKey(kOtherKey, twoByteKey); }), (Result{0, "0"}));
    // The session key went with the old loading key.
    EXPECT_FALSE(device->delegate()->aesSessionKey());
    EXPECT_EQ(device->read(ReadMode::Single, ReadType::Magnetic), kNoStripeKey);
    EXPECT_EQ(device->setOnStripeRead("OnSwipe", "Demo"), kNoStripeKey);
    EXPECT_EQ(call([&] { return device->setSessionKey(kOtherKey); }), (Result{0, "0"}));
    EXPECT_TRUE(device->delegate()->sessionKeyIsSet());
    // The commands of a session key: the real head, the encryption (algorithm
    // 2, key 1), the block for key 1, encrypted.
    std::vector<Bytes> head;
    for (const auto& c : sled->commandLog())
        if (c.code == 0x21) head.push_back(c.data);
    ASSERT_GE(head.size(), 2u);
    EXPECT_EQ(head[head.size() - 2], hexBytes("51 00 00 03 31 02 01"));
    EXPECT_EQ(head.back(), hexBytes("51 00 00 47 2B 02 01 00000002"));
}

TEST_F(SledStripe, SwipesInEveryReadMode) {
    auto device = keyedSled();
    ASSERT_TRUE(device);
    struct Case {
        ReadMode mode;
        std::vector<std::array<std::string, 3>> swipes;
        bool tap;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {ReadMode::Single, {{"%ABC123?", ";123?", ";3?"}}, false, {"%ABC123?\r;123?"}},
        {ReadMode::Single, {{kPaymentTrack1, kPaymentTrack2, ""}}, false, {kPaymentFields}},
        {ReadMode::Single, {{"", ";987?", ""}}, false, {"\r;987?"}},
        {ReadMode::Multiple, {{"%A?", "", ""}, {"%A?", "", ""}, {"", ";2?", ""}}, true, {"%A?\r", "%A?\r", "\r;2?"}},
        {ReadMode::Unique, {{"%A?", "", ""}, {"%A?", "", ""}, {"", ";2?", ""}}, true, {"%A?\r", "\r;2?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.mode) + " " + c.expected.front());
        auto delay = 100ms;
        for (const auto& tracks : c.swipes) {
            ASSERT_TRUE(sled->swipe(tracks, delay));
            delay += 100ms;
        }
        if (c.tap) tapDialogAfter(delay + 300ms);
        const Timed read = onCaller([&] { return device->read(c.mode, ReadType::Magnetic); });
        ASSERT_EQ(read.result.code, 0) << read.result.text;
        EXPECT_EQ(stripesIn(read.result.text), c.expected);
        EXPECT_EQ(nlohmann::json::parse(read.result.text)[0][0].value("type", ""), "stripe");
        EXPECT_EQ(device->read(ReadMode::Last, ReadType::Magnetic), read.result);
        // Cleared 10 s after the read returned.
        Dispatch::drainMainQueue();
        Clock::advance(9800ms);
        Dispatch::drainMainQueue();
        EXPECT_EQ(device->read(ReadMode::Last, ReadType::Magnetic), read.result);
        ASSERT_TRUE(waitFor([] { return cVardaOmnira::lastPayload().empty(); }, 400ms));
    }
}

TEST_F(SledStripe, StripeScriptAndTheTenSecondClearing) {
    auto device = keyedSled();
    ASSERT_TRUE(device);
    recordScripts();
    // Nobody asked: the swipe leaves nothing.
    ASSERT_TRUE(sled->swipe({"%A1?", "", ""}));
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(cVardaOmnira::lastPayload(), "");

    ASSERT_EQ(device->setOnStripeRead("OnSwipe", "Demo"), (Result{0, "0"}));
    ASSERT_TRUE(sled->swipe({"%A2?", ";2?", ""}));
    ASSERT_TRUE(waitFor([&] { return !urls.empty(); }, 1s));
    const auto swiped = Clock::now();
    const std::string payload = createJSONFromPayload({{{{"data", "%A2?\r;2?"}, {"type", "stripe"}}}});
    EXPECT_EQ(cVardaOmnira::lastPayload(), payload);
    EXPECT_EQ(urls, (std::vector<std::string>{scriptURL("OnSwipe", payload)}));
    ASSERT_TRUE(waitFor([] { return cVardaOmnira::lastPayload().empty(); }, 11s));
    const auto cleared = Clock::now() - swiped;
    EXPECT_GE(cleared, 9900ms);
    EXPECT_LE(cleared, 10100ms);

    // A barcode in between stops the clearing; a later stripe starts its own.
    ASSERT_EQ(device->setOnBarcodeRead("OnScan", "Demo"), (Result{0, "0"}));
    ASSERT_TRUE(sled->swipe({"%A3?", "", ""}));
    sled->scan("4006381333931", sim::SledSimulator::kEan13, 5s);
    waitFor([] { return false; }, 5100ms);
    Clock::advance(7s);
    Dispatch::drainMainQueue();
    EXPECT_NE(cVardaOmnira::lastPayload().find("4006381333931"), std::string::npos);
    ASSERT_TRUE(sled->swipe({"%A4?", "", ""}));
    EXPECT_TRUE(waitFor([] { return cVardaOmnira::lastPayload().empty(); }, 11s));

    // Clearing the stripe script needs the key all the same, and then stops it.
    ASSERT_EQ(device->setOnStripeRead("", ""), (Result{0, "0"}));
    urls.clear();
    ASSERT_TRUE(sled->swipe({"%A5?", "", ""}));
    waitFor([] { return false; }, 300ms);
    EXPECT_TRUE(urls.empty());
}

// The payload of a stripe is cleared 10 s after the read, also when the sled
// was disconnected meanwhile and its delegate has gone; a payload stored later,
// through the delegate of a new connection, stays.
TEST_F(SledStripe, AStripesPayloadIsClearedAfterTenSecondsAcrossADisconnect) {
    auto device = keyedSled();
    ASSERT_TRUE(device);
    auto disconnect = [] { return onCaller([] { return DeviceManager::shared().disconnect(kSled); }).result; };
    auto swipeAndRead = [&](const std::shared_ptr<cVardaOmnira>& sledDevice) {
        EXPECT_TRUE(sled->swipe({kPaymentTrack1, kPaymentTrack2, ""}, 300ms));
        const Result read = this->read(sledDevice, ReadMode::Single, ReadType::Magnetic);
        EXPECT_EQ(stripesIn(read.text), (std::vector<std::string>{kPaymentFields}));
        return read.text;
    };

    const std::string payload = swipeAndRead(device);
    const auto read = Clock::now();
    ASSERT_EQ(disconnect(), (Result{0, "0"}));
    device = connectSled();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->read(ReadMode::Last, ReadType::Magnetic), (Result{0, payload}));
    ASSERT_TRUE(waitFor([] { return cVardaOmnira::lastPayload().empty(); }, 11s));
    const auto cleared = Clock::now() - read;
    EXPECT_GE(cleared, 9900ms);
    EXPECT_LE(cleared, 10100ms);
    EXPECT_EQ(device->read(ReadMode::Last, ReadType::Magnetic), (Result{0, ""}));

    // A barcode of the next connection replaces the stripe before its 10 s.
    ASSERT_EQ(call([&] { return device->setSessionKey(kLoadingKey); }), (Result{0, "0"}));
    swipeAndRead(device);
    const auto swiped = Clock::now();
    ASSERT_EQ(disconnect(), (Result{0, "0"}));
    device = connectSled();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->setOnBarcodeRead("OnScan", "Demo"), (Result{0, "0"}));
    sled->scan("4006381333931", sim::SledSimulator::kEan13, 2s);
    ASSERT_TRUE(waitFor([] { return cVardaOmnira::lastPayload().find("4006381333931") != std::string::npos; }, 3s));
    EXPECT_LT(Clock::now() - swiped, 9s);
    waitFor([] { return false; }, swiped + 12s - Clock::now());
    EXPECT_NE(device->read(ReadMode::Last, ReadType::Barcode).text.find("4006381333931"), std::string::npos);
}

TEST_F(SledStripe, TrackMarkersOfTheDecryptedBlock) {
    auto device = cVardaOmnira::init(kSled, DeviceType::VardaOmnira);
    const Bytes key(32, 0x4B);
    auto delegate = device->delegate();
    auto text = [&](const Bytes& area) {
        Bytes plain = Bytes(20, 0xF1);  // the 20 leading bytes are never read
        plain.insert(plain.end(), area.begin(), area.end());
        plain.resize((plain.size() + 15) / 16 * 16, 0x00);
        return delegate->processMagneticCard(2, 3, encrypted(key, plain));
    };
    auto bytes = [](std::initializer_list<std::string> parts) {
        Bytes out;
        for (const std::string& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    EXPECT_EQ(delegate->processMagneticCard(2, 3, Bytes(32, 0)), "Couldn't decrypt data") << "no session key";
    delegate->setAesSessionKey(key);
    struct Case {
        const char* label;
        Bytes area;
        std::string text;
    };
    const Case cases[] = {
        {"three markers and padding", bytes({"\xF1%ABC?", "\xF2;12?", "\xF3;3?"}), "%ABC?\r;12?"},
        {"only track 2", bytes({"\xF2;12?", "\xF3;3?"}), "\r;12?"},
        {"track 1 up to track 3", bytes({"\xF1%ABC?", "\xF3;3?"}), "%ABC?\r"},
        {"track 1 up to the first 0", bytes({"\xF1%ABC?"}), "%ABC?\r"},
        {"track 2 before track 1", bytes({"\xF2;12?", "\xF3;3?", "\xF1%ABC?"}), "\r;12?"},
        {"track 2 running over a marker", bytes({"\xF2;12?", "\xF1%ABC?"}), ""},
        {"markers side by side", bytes({"\xF1\xF2\xF3"}), "\r"},
        {"no markers", bytes({"nothing"}), "\r"},
        {"a payment card without names", bytes({"\xF1%B4111^^2512101123?", "\xF2"}), "\r\r\r4111\r101\r123\r12\r2025"},
        {"a byte above 0x7F", bytes({"\xF1%AB\x80?", "\xF2;1?"}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.area), c.text) << c.label;
    // The markers only count in the tracks area, from byte 20 on.
    EXPECT_EQ(text({}), "\r");
    EXPECT_EQ(delegate->processMagneticCard(2, 3, Bytes(31, 0)), "Couldn't decrypt data");
    EXPECT_EQ(delegate->processMagneticCard(2, 3, std::nullopt), "Couldn't decrypt data");
    device->disconnect();
}

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection), as the head
// writes it after the tracks.
std::uint16_t crcXmodem(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

// A block as the head lays it: a 4-byte swipe counter and 16 bytes of its
// name, each track present after its marker, a 0x00, the CRC of everything
// before it (big-endian), zero padding.
Bytes headBlock(std::uint32_t counter, const std::array<std::string, 3>& tracks) {
    Bytes plain{std::uint8_t(counter >> 24), std::uint8_t(counter >> 16), std::uint8_t(counter >> 8),
                std::uint8_t(counter)};
    plain.resize(20, 'H');
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].empty()) continue;
        plain.push_back(static_cast<std::uint8_t>(0xF1 + i));
        plain.insert(plain.end(), tracks[i].begin(), tracks[i].end());
    }
    plain.push_back(0x00);
    const std::uint16_t crc = crcXmodem(plain);
    plain.push_back(std::uint8_t(crc >> 8));
    plain.push_back(std::uint8_t(crc));
    plain.resize((plain.size() + 15) / 16 * 16, 0x00);
    return plain;
}

// Whatever CRC follows the tracks, a marker byte in it ends no track: every
// swipe counter from 1 to 4096 gives the same text, among them those whose CRC
// holds a 0xF2 or 0xF3 right where a missing marker would be looked for.
TEST_F(SledStripe, TheCRCAfterTheTracksIsNoMarker) {
    ASSERT_EQ(crcXmodem(bytesOfText("123456789")), 0x31C3) << "the standard check value";
    auto device = cVardaOmnira::init(kSled, DeviceType::VardaOmnira);
    auto delegate = device->delegate();
    const Bytes key(32, 0x4B);
    delegate->setAesSessionKey(key);
    struct Case {
        std::array<std::string, 3> tracks;
        std::string text;
    };
    const Case cases[] = {
        {{kPaymentTrack1, kPaymentTrack2, ""}, kPaymentFields},
        {{"%TEST CARD 15?", ";12345=15?", ""}, "%TEST CARD 15?\r;12345=15?"},
        {{"%TEST CARD 15?", "", ""}, "%TEST CARD 15?\r"},
        {{"", ";0042?", ""}, "\r;0042?"},
        {{"%TEST CARD 15?", ";12345=15?", ";3?"}, "%TEST CARD 15?\r;12345=15?"},
    };
    for (const Case& c : cases) {
        int markerInCRC = 0;
        for (std::uint32_t counter = 1; counter <= 4096; ++counter) {
            const Bytes plain = headBlock(counter, c.tracks);
            const auto zero = std::find(plain.begin() + 20, plain.end(), 0x00) - plain.begin();
            if (std::any_of(plain.begin() + zero + 1, plain.begin() + zero + 3,
                            [](std::uint8_t b) { return b == 0xF2 || b == 0xF3; }))
                ++markerInCRC;
            ASSERT_EQ(delegate->processMagneticCard(2, 3, encrypted(key, plain)), c.text)
                << c.tracks[0] << " " << c.tracks[1] << ", counter " << counter;
        }
        EXPECT_GT(markerInCRC, 20) << "the counters reach CRCs that hold a marker byte";
    }
    device->disconnect();
}

}  // namespace
}  // namespace sled_test
