// The sled library's stripe data: plain track data by its markers, the
// length-prefixed layout, the payment-card parse, the default-key checks
// and the facade's switch on the encryption type. Encrypted blocks are made
// here with OpenSSL directly; the CRC is the library's, checked against the
// published check values in tavrix_barcode.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/misc/TavrixSettings.h"
#include "tests/support/CipherOracle.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Dictionary = std::map<std::string, std::string>;
using Text = std::optional<std::string>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes cbc(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& plain) {
    return oracleCbc(cipher, true, key, plain);
}

Bytes bigEndian(std::uint16_t v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }

Bytes padded(Bytes b, std::size_t block) {
    b.resize((b.size() + block - 1) / block * block, 0);
    return b;
}

// A default-key AES block: 20 leading bytes, the tracks, a 0, the CRC-16
// (initial 0) of everything up to and with the 0.
Bytes aesBlock(const Bytes& tracks, bool goodCrc = true) {
    Bytes plain = cat({Bytes(20, 0xA5), tracks, {0x00}});
    std::uint16_t crc = TVUNIGlobals::crc16ccit(plain, 0);
    if (!goodCrc) crc ^= 1;
    return padded(cat({plain, bigEndian(crc)}), 16);
}

// A default-key triple-DES block: 8 bytes, the length L, the tracks, the
// CRC-16 (initial 0xFFFF) of bytes 0 to L + 9.
Bytes tripleDesBlock(const Bytes& tracks) {
    Bytes plain = cat({Bytes(8, 0x11), bigEndian(static_cast<std::uint16_t>(tracks.size())), tracks});
    return padded(cat({plain, bigEndian(TVUNIGlobals::crc16ccit(plain, 0xFFFF))}), 8);
}

Bytes marked(const std::string& t1, const std::string& t2) {
    return cat({{0xF1}, bytesOfText(t1), {0xF2}, bytesOfText(t2)});
}

TEST(TavrixStripe, TrackExtractionByMarkers) {
    struct Case {
        const char* label;
        Bytes data;
        bool reverse;
        Dictionary tracks;
    };
    const Case cases[] = {
        {"two tracks keep their sentinels", marked("%B1?", ";2?"), false, {{"track1", "%B1?"}, {"track2", ";2?"}}},
        {"three tracks",
         cat({marked("a", "b"), {0xF3}, bytesOfText("c")}),
         false,
         {{"track1", "a"}, {"track2", "b"}, {"track3", "c"}}},
        {"reversed",
         cat({marked("a", "b"), {0xF3}, bytesOfText("c")}),
         true,
         {{"track3", "a"}, {"track2", "b"}, {"track1", "c"}}},
        {"a 0 cuts the data",
         cat({marked("a", "bc"), {0x00}, bytesOfText("zz"), {0xF3}, bytesOfText("c")}),
         false,
         {{"track1", "a"}, {"track2", "bc"}}},
        {"the last marker of each counts",
         cat({{0xF1}, bytesOfText("x"), marked("a", "b")}),
         false,
         {{"track1", "a"}, {"track2", "b"}}},
        {"track 1 up to track 3",
         cat({{0xF1}, bytesOfText("a"), {0xF3}, bytesOfText("c")}),
         false,
         {{"track1", "a"}, {"track3", "c"}}},
        // Track 1 would end before it starts: empty; track 2 runs over the
        // 0xF1 marker: not text.
        {"out of order markers", cat({{0xF2}, bytesOfText("b"), {0xF1}, bytesOfText("a")}), false, {{"track1", ""}}},
        {"a byte above ASCII leaves its track out",
         cat({{0xF1}, {'a', 0x80}, {0xF2}, bytesOfText("b")}),
         false,
         {{"track2", "b"}}},
        {"JIS", cat({{0xF5}, bytesOfText("JIS1")}), false, {{"trackJIS", "JIS1"}}},
        {"JIS second", cat({{0x01, 0xF5}, bytesOfText("JIS2")}), false, {{"trackJIS", "JIS2"}}},
        {"length-prefixed",
         cat({{0x00, 0x01, 0x00, 3, 2, 0}, bytesOfText("abcd?")}),
         false,
         {{"track1", "ab"}, {"track2", "d?"}}},
        {"length-prefixed of another kind", cat({{0x00, 0x02, 0x00, 3, 2, 0}, bytesOfText("abcd?")}), false, {}},
        {"length-prefixed past the data",
         cat({{0x09, 0x03, 0x00, 2, 9, 1}, bytesOfText("ab")}),
         false,
         {{"track1", "a"}}},
        {"empty", {}, false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TVUNIGlobals::msExtractTracks(c.data, c.reverse), c.tracks) << c.label;
}

TEST(TavrixStripe, PaymentCardParse) {
    struct Case {
        const char* label;
        Text t1, t2;
        std::optional<Dictionary> fields;
    };
    const Case cases[] = {
        {"track 1 with a trailing blank in the name", "%B4111 1111 1111 1111^SURNAME/GIVEN NAME ^2512101000?",
         std::nullopt,
         Dictionary{{"accountNumber", "4111111111111111"},
                    {"cardholderName", "SURNAME/GIVEN NAME"},
                    {"lastName", "Surname"},
                    {"firstName", "Given Name"},
                    {"expirationYear", "2025"},
                    {"expirationMonth", "12"},
                    {"serviceCode", "101"},
                    {"discretionaryData", "000"}}},
        {"YY 80 is 1980, month 05 is 5", std::nullopt, ";123=8005201?",
         Dictionary{{"accountNumber", "123"},
                    {"expirationYear", "1980"},
                    {"expirationMonth", "5"},
                    {"serviceCode", "201"},
                    {"discretionaryData", ""}}},
        {"YY 79 is 2079", std::nullopt, ";1=7912",
         Dictionary{{"accountNumber", "1"}, {"expirationYear", "2079"}, {"expirationMonth", "12"}}},
        {"track 2 replaces track 1", "%B4111^DOE/JOHN^25121011234000?", ";4222 2222=26011019999?",
         Dictionary{{"accountNumber", "42222222"},
                    {"cardholderName", "DOE/JOHN"},
                    {"lastName", "Doe"},
                    {"firstName", "John"},
                    {"expirationYear", "2026"},
                    {"expirationMonth", "1"},
                    {"serviceCode", "101"},
                    {"discretionaryData", "9999"}}},
        {"a name without a slash is not split", "%*12^CARDHOLDER^3001?", std::nullopt,
         Dictionary{{"accountNumber", "12"},
                    {"cardholderName", "CARDHOLDER"},
                    {"expirationYear", "2030"},
                    {"expirationMonth", "1"}}},
        {"a short name is not split", "%B1^A/^^", std::nullopt,
         Dictionary{{"accountNumber", "1"}, {"cardholderName", "A/"}}},
        {"no date digits after the name", "%B1^N/A^=101x?", std::nullopt,
         Dictionary{{"accountNumber", "1"}, {"cardholderName", "N/A"}, {"lastName", "N"}, {"firstName", "A"}}},
        {"cut short after the year", "%B1^NAME^25", std::nullopt,
         Dictionary{{"accountNumber", "1"}, {"cardholderName", "NAME"}, {"expirationYear", "2025"}}},
        {"no second caret", "%B4111^DOE/JOHN", std::nullopt, std::nullopt},
        {"track 2 without an equals sign", "%B4111^DOE/JOHN^2512?", ";4111?", std::nullopt},
        {"not a payment track 1", "%A1^B^2512?", std::nullopt, std::nullopt},
        {"not a payment track 2", std::nullopt, "4111=2512?", std::nullopt},
        {"nothing", std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TVUNIGlobals::msProcessFinancialCard(c.t1, c.t2), c.fields) << c.label;

    // The facade's value object: "" and 0 where a field is missing.
    const auto info = Tavrix::sharedDevice().msExtractFinancialCard("%B4111^DOE/JOHN^2512?", std::nullopt);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->accountNumber, "4111");
    EXPECT_EQ(info->cardholderFirstName, "John");
    EXPECT_EQ(info->serviceCode, "");
    EXPECT_EQ(info->expirationYear, 2025);
    EXPECT_EQ(info->expirationMonth, 12);
    EXPECT_FALSE(Tavrix::sharedDevice().msExtractFinancialCard(";4111?", std::nullopt));
}

TEST(TavrixStripe, DefaultKeyChecks) {
    const Bytes aesKey = bytesOfText("SIMULATED-HEAD-DEFAULT-AES-KEY-1");
    const Bytes tracks = marked("%B1?", ";2?");
    const auto check = [&](const Bytes& plainBlock) {
        return TVUNIGlobals::msDecryptDefaultKeyAES(cbc(EVP_aes_256_cbc(), aesKey, plainBlock), aesKey);
    };
    EXPECT_EQ(check(aesBlock(tracks)), tracks);
    EXPECT_EQ(check(aesBlock(tracks, false)), std::nullopt) << "a CRC that does not match";
    EXPECT_EQ(check(padded(cat({Bytes(20, 1), tracks}), 16)), std::nullopt) << "no 0 byte";
    // A 0 at position 20 (before 21) does not count; a 0 with a wrong CRC is
    // passed over for a later one that matches.
    Bytes atTwenty = cat({Bytes(20, 0xA5), {0x00}});
    atTwenty = cat({atTwenty, bigEndian(TVUNIGlobals::crc16ccit(atTwenty, 0)), Bytes(9, 0xEE)});
    EXPECT_EQ(check(atTwenty), std::nullopt);
    Bytes twoZeros = cat({Bytes(20, 0xA5), {0xF1, 'a', 0x00, 0x00, 0x00, 'b'}, {0x00}});
    twoZeros = padded(cat({twoZeros, bigEndian(TVUNIGlobals::crc16ccit(twoZeros, 0))}), 16);
    EXPECT_EQ(check(twoZeros), (Bytes{0xF1, 'a', 0x00, 0x00, 0x00, 'b'}));
    EXPECT_EQ(TVUNIGlobals::msDecryptDefaultKeyAES(Bytes(31, 0), aesKey), std::nullopt) << "not whole blocks";
    // A 16-byte key is AES-128.
    const Bytes key128(aesKey.begin(), aesKey.begin() + 16);
    EXPECT_EQ(TVUNIGlobals::msDecryptDefaultKeyAES(cbc(EVP_aes_128_cbc(), key128, aesBlock(tracks)), key128), tracks);

    const Bytes desKey = hexBytes("0123456789ABCDEF 23456789ABCDEF01");
    const Bytes desBlock = cbc(EVP_des_ede_cbc(), desKey, tripleDesBlock(tracks));
    EXPECT_EQ(TVUNIGlobals::msDecryptDefaultKeyTripleDES(desBlock, desKey), tracks);
    Bytes wrongLength = tripleDesBlock(tracks);
    wrongLength[9] = 0x7F;  // promises more bytes than the block holds
    EXPECT_EQ(TVUNIGlobals::msDecryptDefaultKeyTripleDES(cbc(EVP_des_ede_cbc(), desKey, wrongLength), desKey),
              std::nullopt);
    // The CRC ending exactly at the block's end counts. A length that leaves
    // no room for the CRC does not, even when the block's own last two bytes
    // make the CRC of the whole block 0 (as the zeros past its end would read).
    const Bytes twelve = cat({marked("%B1234?", ";6"), {'?'}});
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(
        TVUNIGlobals::msDecryptDefaultKeyTripleDES(cbc(EVP_des_ede_cbc(), desKey, tripleDesBlock(twelve)), desKey),
        twelve);
    Bytes noRoom = cat({Bytes(8, 0x11), bigEndian(14), twelve});
    noRoom = cat({noRoom, bigEndian(TVUNIGlobals::crc16ccit(noRoom, 0xFFFF))});
    ASSERT_EQ(noRoom.size(), 24u);
    ASSERT_EQ(TVUNIGlobals::crc16ccit(noRoom, 0xFFFF), 0);
    EXPECT_EQ(TVUNIGlobals::msDecryptDefaultKeyTripleDES(cbc(EVP_des_ede_cbc(), desKey, noRoom), desKey), std::nullopt);
}

// Records which stripe message the facade sends, and with what.
struct StripeListener : TavrixDelegate {
    bool takesMasked = false;
    std::vector<std::string> heard;
    std::vector<Bytes> blocks;
    static std::string show(const Text& t) { return t ? *t : "<none>"; }
    bool magneticCardData(const Text& t1, const Text& t2, const Text& t3) override {
        heard.push_back("tracks " + show(t1) + " " + show(t2) + " " + show(t3));
        return true;
    }
    bool magneticJISCardData(const std::string& data) override {
        heard.push_back("JIS " + data);
        return true;
    }
    bool magneticCardEncryptedData(int encryption, int tracks, const Bytes& data) override {
        heard.push_back("encrypted " + std::to_string(encryption) + " " + std::to_string(tracks));
        blocks.push_back(data);
        return true;
    }
    bool magneticCardEncryptedDataMasked(int encryption, int, const Bytes& data, const Text& m1, const Text&,
                                         const Text&) override {
        if (!takesMasked) return false;
        heard.push_back("masked " + std::to_string(encryption) + " " + show(m1));
        blocks.push_back(data);
        return true;
    }
};

class TavrixStripeSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        listener = std::make_shared<StripeListener>();
        Tavrix::sharedDevice().addDelegate(listener);
    }
    void TearDown() override {
        TavrixSettings::setDefaultStripeKeyAES256(std::nullopt);
        TavrixSettings::setDefaultStripeKeyTripleDES(std::nullopt);
    }
    void swipe(int encryption, const Bytes& block, int tracks = 3) {
        Tavrix::sharedDevice().tavrix_magneticCardEncryptedData(encryption, tracks, block, "%B41**", std::nullopt,
                                                                std::nullopt, 0);
    }
    std::shared_ptr<StripeListener> listener;
};

TEST_F(TavrixStripeSwitch, PlainAndDefaultKeySwipesArriveAsTracks) {
    swipe(0, cat({marked("%B1?", ";2?"), {0x00, 0xF3}}));
    swipe(0, cat({{0xF5}, bytesOfText("JIS"), {0x00}}));
    const Bytes aesKey(32, 0x5A);
    const Bytes encrypted = cbc(EVP_aes_256_cbc(), aesKey, aesBlock(marked("%B3?", ";4?")));
    swipe(2, encrypted);  // no default key set: handed on as it came
    TavrixSettings::setDefaultStripeKeyAES256(aesKey);
    swipe(2, encrypted);
    const Bytes desKey = hexBytes("0123456789ABCDEF 23456789ABCDEF01");
    const Bytes desBlock = cbc(EVP_des_ede_cbc(), desKey, tripleDesBlock(marked("%B5?", "")));
    swipe(7, desBlock);  // no triple-DES key set
    TavrixSettings::setDefaultStripeKeyTripleDES(desKey);
    swipe(7, desBlock);
    swipe(2, Bytes(encrypted.begin(), encrypted.end() - 16));  // fails the check: handed on
    EXPECT_EQ(listener->heard, (std::vector<std::string>{
                                   "tracks %B1? ;2? <none>",
                                   "JIS JIS",
                                   "encrypted 2 3",
                                   "tracks %B3? ;4? <none>",
                                   "encrypted 7 3",
                                   "tracks %B5?  <none>",
                                   "encrypted 2 3",
                               }));
    EXPECT_EQ(listener->blocks[0], encrypted);
}

TEST_F(TavrixStripeSwitch, OtherTypesAreRewrittenOrHandedOn) {
    // 13 and 16: records (track number, 16-bit length, bytes) as "n,base64"
    // joined by "|"; the track bits are the first record's type byte.
    const Bytes records = cat({{0x00, 0x03}, bytesOfText("abc"), {0x02, 0x00, 0x01, 'Z'}, {0x03, 0x00, 0x09, 'x'}});
    swipe(13, records, 1);
    // 3 and 11: "%B" at bytes 5 and 6 becomes "%*" when byte 2 is not 0.
    const Bytes masked = cat({{0x00, 0x00, 0x01, 0x00, 0x00}, bytesOfText("%B41")});
    swipe(3, masked);
    swipe(11, cat({{0x00, 0x00, 0x00, 0x00, 0x00}, bytesOfText("%B41")}));
    swipe(8, {1, 2, 3});
    listener->takesMasked = true;  // a delegate that answers the masked form hears only that
    swipe(9, {4});
    // A record that ends with the block is taken; one a byte short is not.
    swipe(16, {0x00, 0x02, 'h', 'i'}, 5);
    swipe(16, {0x00, 0x01, 'a', 0x02, 0x00, 0x02, 'x'}, 1);
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"encrypted 13 1", "encrypted 3 3", "encrypted 11 3", "encrypted 8 3",
                                        "masked 9 %B41**", "masked 16 %B41**", "masked 16 %B41**"}));
    EXPECT_EQ(std::string(listener->blocks[0].begin(), listener->blocks[0].end()), "1,YWJj|2,Wg==");
    EXPECT_EQ(std::string(listener->blocks[5].begin(), listener->blocks[5].end()), "5,aGk=");
    EXPECT_EQ(std::string(listener->blocks[6].begin(), listener->blocks[6].end()), "1,YQ==");
    EXPECT_EQ(listener->blocks[1], cat({{0x00, 0x00, 0x01, 0x00, 0x00}, bytesOfText("%*41")}));
    EXPECT_EQ(listener->blocks[2][6], 'B');
    EXPECT_EQ(listener->blocks[3], (Bytes{1, 2, 3}));
}

}  // namespace
