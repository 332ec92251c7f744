// The simulated encrypted head, driven with head packets and key-load blocks
// built here (OpenSSL for AES-256 and SHA-256, a plain bitwise CRC checked
// against the published check value).
#include <gtest/gtest.h>

#include "Simulator/Sled/SledHead.h"
#include "Simulator/Sled/SledSimulator.h"
#include "tests/support/CipherOracle.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::SledHead;

// Joins byte runs in the order given. The helpers below use it to keep header, key, digest and
// payload as separate named pieces until the last step.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes aes(bool encrypt, const Bytes& key, const Bytes& data) {
    return oracleCbc(EVP_aes_256_cbc(), encrypt, key, data);
}

// Bitwise CRC-16 with polynomial 0x1021, a start value of 0, the high bit first and no final XOR.
// It is written out here so that the swipe test doesn't check the head's CRC with the head's own
// code.
std::uint16_t xmodem(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : data)
        for (int i = 7; i >= 0; --i) {
            // The bit about to leave the register is combined with the next data bit before the
            // shift, since the shift would lose it.
            const bool bit = ((crc >> 15) & 1) ^ ((b >> i) & 1);
            crc = static_cast<std::uint16_t>(crc << 1);
            if (bit) crc ^= 0x1021;
        }
    return crc;
}

// The key-load block: plain, or encrypted under `kek`.
Bytes keyBlock(int id, std::uint32_t version, const Bytes& key, const Bytes* kek, bool goodDigest = true) {
    // The seven header bytes stay readable even in an encrypted block, so the head can tell the
    // form, key id and version before it decrypts. The version is big-endian: version 5 gives 00
    // 00 00 05.
    Bytes head{0x2B,
               std::uint8_t(kek ? 0x02 : 0xFF),
               std::uint8_t(id),
               std::uint8_t(version >> 24),
               std::uint8_t(version >> 16),
               std::uint8_t(version >> 8),
               std::uint8_t(version)};
    // The digest covers the header as well as the key, and is taken before encryption. A block
    // opened with the wrong key therefore shows up as a digest mismatch, and an altered id or
    // version would too. With a 32-byte key the whole block is 7 + 32 + 32 = 71 bytes.
    Bytes digest = oracleSha256(cat({head, key}));
    // One flipped bit is enough for a mismatch and leaves the block's length and header valid, so
    // only the digest can be the reason for a refusal.
    if (!goodDigest) digest[0] ^= 1;
    Bytes secret = cat({key, digest});
    if (kek) secret = aes(true, *kek, secret);
    return cat({head, secret});
}

// The length counts the payload alone, high byte first. The query {0x28, 2} becomes 51 00 00 02 28
// 02.
Bytes packet(std::uint8_t command, const Bytes& payload) {
    return cat({{command, 0x00, std::uint8_t(payload.size() >> 8), std::uint8_t(payload.size())}, payload});
}

// The status byte of the head's reply to a 0x51 command.
std::uint8_t status(SledHead& head, const Bytes& payload) { return head.answer(packet(0x51, payload)).at(1); }

// Asks for one key's version. The reply is a 4-byte packet header and 6 payload bytes, of which
// the last four hold the version, big-endian. Version 0 stands for a key that isn't loaded.
std::uint32_t version(SledHead& head, int id) {
    const Bytes reply = head.answer(packet(0x51, {0x28, std::uint8_t(id)}));
    EXPECT_EQ(reply.size(), 10u);
    return std::uint32_t(reply[6]) << 24 | std::uint32_t(reply[7]) << 16 | std::uint32_t(reply[8]) << 8 | reply[9];
}

const Bytes kDefaultKey = sim::SledConfig::defaultHeadKey();

// Takes one head from empty to fully keyed. All checks share that head, so their order is part of
// the test.
TEST(SledHead, FirmwareAndKeyLoading) {
    SledHead head(2015, kDefaultKey);
    const Bytes firmware = head.answer(packet(0x01, {}));
    ASSERT_EQ(firmware.size(), 4u + 18u);
    EXPECT_EQ(firmware[4 + 16] * 100 + firmware[4 + 17], 2015);
    EXPECT_EQ(version(head, 2), 0u) << "a fresh head holds no loading key";

    const Bytes loading = bytesOfText("11111111111111111111111111111111");
    const Bytes other = bytesOfText("22222222222222222222222222222222");
    const Bytes session = bytesOfText("33333333333333333333333333333333");
    struct Step {
        const char* label;
        Bytes payload;
        std::uint8_t status;
    };
    // The steps depend on each other: each one meets the keys left by those before it. A plain
    // loading key is accepted just once; after that, blocks must be encrypted under the current
    // loading key. Replacing that key shuts out the old one at once, which the last step shows by
    // repeating a block that was accepted two steps earlier. The block with form byte 0x03 has the
    // usual 71 bytes, so its length isn't what gets it refused.
    const Step steps[] = {
        {"encrypted before any loading key", keyBlock(1, 2, session, &loading), SledHead::kNoPermission},
        {"a digest that does not match", keyBlock(2, 2, loading, nullptr, false), SledHead::kInvalidSignature},
        {"a 16-byte key", keyBlock(2, 2, Bytes(16, '1'), nullptr), SledHead::kInvalidLength},
        {"neither plain nor encrypted", cat({{0x2B, 0x03}, Bytes(69, 0)}), SledHead::kSyntaxError},
        {"key id 0", keyBlock(0, 2, loading, nullptr), SledHead::kSyntaxError},
        {"the first loading key, plain", keyBlock(2, 2, loading, nullptr), SledHead::kOk},
        {"a second plain one", keyBlock(2, 3, other, nullptr), SledHead::kNoPermission},
        {"the session key under the wrong key", keyBlock(1, 2, session, &other), SledHead::kInvalidSignature},
        {"the session key under the loading key", keyBlock(1, 2, session, &loading), SledHead::kOk},
        {"a new loading key under the old", keyBlock(2, 5, other, &loading), SledHead::kOk},
        {"the old one no longer opens blocks", keyBlock(1, 2, session, &loading), SledHead::kInvalidSignature},
    };
    for (const Step& step : steps) EXPECT_EQ(status(head, step.payload), step.status) << step.label;
    // Version 3 is absent because the second plain loading key was refused, and a refused block
    // leaves the stored versions as they were.
    EXPECT_EQ(head.keyVersions(), (std::map<int, std::uint32_t>{{1, 2}, {2, 5}}));

    // Encryption: the one algorithm, 2; the key id stays when left out.
    EXPECT_EQ(status(head, {0x31, 0x03, 0x01}), SledHead::kSyntaxError);
    EXPECT_EQ(status(head, {0x31, 0x02, 0x07}), SledHead::kOk);
    EXPECT_EQ(status(head, {0x31, 0x02}), SledHead::kOk);
    EXPECT_EQ(head.keyID(), 7);
    // Malformed packets.
    EXPECT_EQ(head.answer(hexBytes("51 00 00 05 28")).at(1), SledHead::kSyntaxError);
    EXPECT_EQ(head.answer(hexBytes("52 00 00 00")).at(1), SledHead::kInvalidCommand);
    // Two bytes are too few to hold even the 4-byte header.
    EXPECT_EQ(head.answer(hexBytes("51 00")).at(1), SledHead::kSyntaxError);
}

// Swipes one head twice, first without a session key and then with one, and opens both events with
// the independent AES helper.
TEST(SledHead, SwipesAsTheKeyStateSays) {
    EXPECT_EQ(xmodem(bytesOfText("123456789")), 0x31C3);
    SledHead head(2015, kDefaultKey);
    const std::string t1 = "%B4111111111111111^DOE/JOHN^25121011234000?";
    const std::string t3 = ";011234567890123445=724724100000000000030300XXXX0000?";

    // No session key: under the default key; tracks 1 and 3, so bits 101.
    Bytes event = head.swipe({t1, "", t3});
    ASSERT_GE(event.size(), 3u);
    EXPECT_EQ(event[0], 0x00);
    EXPECT_EQ(event[1], 0x00);
    // The low three bits tell which tracks were read: track 1 is bit 0, track 2 bit 1, track 3 bit
    // 2. Tracks 1 and 3 give 16 + 5 = 0x15.
    EXPECT_EQ(event[2], 2 << 3 | 0b101);
    Bytes expected = cat({hexBytes("00000001"),
                          bytesOfText("EMSR SIMULATED  "),
                          {0xF1},
                          bytesOfText(t1),
                          {0xF3},
                          bytesOfText(t3),
                          {0x00}});
    // The CRC covers everything from the swipe counter to the closing 00, but not the zero fill,
    // so it has to be taken before the resize.
    const std::uint16_t crc = xmodem(expected);
    expected = cat({expected, {std::uint8_t(crc >> 8), std::uint8_t(crc)}});
    // Rounds up to whole 16-byte AES blocks with zeros. 35 bytes become 48, while an exact
    // multiple stays as it is.
    expected.resize((expected.size() + 15) / 16 * 16, 0);
    const Bytes block(event.begin() + 3, event.end());
    EXPECT_EQ(aes(false, kDefaultKey, block), expected);

    // The masked texts of that swipe: lengths, masked tracks 1 and 2, track 3.
    const Bytes masked = head.answer(packet(0x51, {0x36}));
    const std::string m1 = "%B411111******1111^DOE/JOHN^25121011234000?";
    // Track 3 comes back unmasked, while the middle six digits of the track 1 card number are
    // starred.
    EXPECT_EQ(masked, packet(0x51, cat({{0x00, std::uint8_t(m1.size()), 0x00, std::uint8_t(t3.size())},
                                        bytesOfText(m1),
                                        bytesOfText(t3)})));

    // With a session key loaded (and the encryption on key 1): under it.
    const Bytes loading(32, 'L'), session(32, 'S');
    ASSERT_EQ(status(head, keyBlock(2, 2, loading, nullptr)), SledHead::kOk);
    ASSERT_EQ(status(head, keyBlock(1, 2, session, &loading)), SledHead::kOk);
    ASSERT_EQ(status(head, {0x31, 0x02, 0x01}), SledHead::kOk);
    event = head.swipe({"", ";4111=2512?", ""});
    EXPECT_EQ(event[2], 2 << 3 | 0b010);
    const Bytes plain = aes(false, session, Bytes(event.begin() + 3, event.end()));
    // 4 counter bytes, 16 text bytes, the F2 mark, 11 track bytes, the closing 00 and 2 CRC bytes
    // make 35, filled up to 48. That puts the track mark at offset 20 and the closing 00 at 32.
    ASSERT_EQ(plain.size(), 48u);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), hexBytes("00000002")) << "the swipe counter";
    EXPECT_EQ(Bytes(plain.begin() + 20, plain.begin() + 32), cat({{0xF2}, bytesOfText(";4111=2512?")}));
    EXPECT_EQ(plain[32], 0x00);
}

// The first six and last four digits stay and the rest are starred: 16 digits lose six, 11 lose
// one, 10 lose none. Text without the field separators passes through unchanged.
TEST(SledHead, MaskingKeepsSixAndFour) {
    EXPECT_EQ(sim::maskedTrack(";4111111111111111=2512?"), ";411111******1111=2512?");
    EXPECT_EQ(sim::maskedTrack("%B12345678901^X^"), "%B123456*8901^X^");
    EXPECT_EQ(sim::maskedTrack("%B1234567890^X^"), "%B1234567890^X^") << "ten digits: nothing between";
    EXPECT_EQ(sim::maskedTrack("%ABCDEF?"), "%ABCDEF?") << "no payment fields";
}

TEST(SledSimulatorHead, SwipesAreRefusedWhenTheHeadCannotReadThem) {
    auto sled = sim::SledSimulator::create();
    // 255 characters is the longest track accepted. The sled isn't attached here, so the result
    // tells whether the head can read the track, not whether a host received it.
    EXPECT_TRUE(sled->swipe({std::string(255, 'A'), "", ""}));
    EXPECT_FALSE(sled->swipe({std::string(256, 'A'), "", ""}));
    // Bytes above 0x7F are refused, and so is the control character in the next case.
    EXPECT_FALSE(sled->swipe({"", "caf\xC3\xA9", ""}));
    EXPECT_FALSE(sled->swipe({"", "", "a\rb"}));
    EXPECT_EQ(sled->headKeys(), "");
}

}  // namespace
