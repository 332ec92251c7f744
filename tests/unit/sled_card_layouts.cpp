// The card layouts the sled writes, checked against independent oracles:
// libfreefare's MAD CRC and trailer encoder for MIFARE Classic, the NTAG
// datasheets' lock-byte pages, the Type 5 container, the NFC Forum URI
// abbreviations.
#include <gtest/gtest.h>

#include <freefare.h>
#include <array>

#include "Simulator/Sled/Classic1kCard.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/Iso15693.h"
#include "Sources/Sled/Ultralight.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"

// libfreefare's MAD CRC, exported but not declared in its header.
extern "C" uint8_t sector_0x00_crc8(Mad mad);

namespace {

using Bytes = std::vector<std::uint8_t>;

// libfreefare takes an access condition as C1 | C2 << 1 | C3 << 2; the
// datasheet writes it C1 C2 C3.
std::uint8_t freefareCondition(int c1c2c3) {
    return static_cast<std::uint8_t>(((c1c2c3 >> 2) & 1) | (((c1c2c3 >> 1) & 1) << 1) | ((c1c2c3 & 1) << 2));
}

std::array<std::uint8_t, 16> freefareTrailer(const Classic1k::Key& keyA, int data, int trailer, std::uint8_t gpb,
                                             const Classic1k::Key& keyB) {
    MifareClassicBlock block;
    MifareClassicKey a, b;
    std::copy(keyA.begin(), keyA.end(), a);
    std::copy(keyB.begin(), keyB.end(), b);
    const std::uint8_t d = freefareCondition(data);
    mifare_classic_trailer_block(&block, a, d, d, d, freefareCondition(trailer), gpb, b);
    std::array<std::uint8_t, 16> out;
    std::copy(block, block + 16, out.begin());
    return out;
}

TEST(ClassicLayout, MadIsTheOneLibfreefareBuilds) {
    Mad mad = mad_new(1);
    ASSERT_NE(mad, nullptr);
    for (MifareClassicSectorNumber sector = 1; sector < 16; ++sector) mad_set_aid(mad, sector, mad_nfcforum_aid);
    // Info byte 01: the card publisher sector is sector 1.
    mad_set_card_publisher_sector(mad, 1);
    EXPECT_EQ(sector_0x00_crc8(mad), Classic1k::kMad[0]);
    EXPECT_EQ(Classic1k::kMad[1], 0x01);
    for (MifareClassicSectorNumber sector = 1; sector < 16; ++sector) {
        MadAid aid;
        ASSERT_EQ(mad_get_aid(mad, sector, &aid), 0);
        EXPECT_EQ(Classic1k::kMad[2 * sector], aid.application_code) << int(sector);
        EXPECT_EQ(Classic1k::kMad[2 * sector + 1], aid.function_cluster_code) << int(sector);
    }
    mad_free(mad);
    // The key of sector 0 on formatted cards is libfreefare's MAD key.
    EXPECT_TRUE(std::equal(Classic1k::kMadPublicKey.begin(), Classic1k::kMadPublicKey.end(), mad_public_key_a));
}

TEST(ClassicLayout, TrailersAreTheDatasheetsAccessConditions) {
    // Data blocks and trailer by C1 C2 C3: 100/011 data writable with key B
    // only; 000/011 data with either key; 010/110 nothing writable any more.
    struct Case {
        const char* name;
        const std::array<std::uint8_t, 16>& trailer;
        Classic1k::Key keyA;
        int data, trailerCondition;
        std::uint8_t gpb;
    };
    const Case cases[] = {
        {"MAD formatted", Classic1k::kMadTrailerFormatted, Classic1k::kMadPublicKey, 0b100, 0b011, 0xC1},
        {"NDEF formatted", Classic1k::kNdefTrailerFormatted, Classic1k::kNfcForumPublicKey, 0b000, 0b011, 0x40},
        {"MAD locked", Classic1k::kMadTrailerLocked, Classic1k::kMadPublicKey, 0b010, 0b110, 0xC1},
        {"NDEF locked", Classic1k::kNdefTrailerLocked, Classic1k::kNfcForumPublicKey, 0b010, 0b110, 0x43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Key B of every trailer this system writes is the transport key.
        EXPECT_EQ(c.trailer, freefareTrailer(c.keyA, c.data, c.trailerCondition, c.gpb, Classic1k::kTransportKey));
    }
    // A blank card's trailer: transport keys, FF 07 80, 69.
    Classic1k::Key transport = Classic1k::kTransportKey;
    const auto blank = freefareTrailer(transport, 0b000, 0b001, 0x69, transport);
    const sim::CardBytes memory = sim::Classic1kCard({1, 2, 3, 4}).memory();
    for (int sector = 0; sector < 16; ++sector)
        EXPECT_TRUE(std::equal(blank.begin(), blank.end(), memory.begin() + 64 * sector + 48)) << sector;
}

TEST(ClassicLayout, SimulatedCardDecodesEveryAccessCombination) {
    for (int code = 0; code < 8 * 8 * 8 * 8; ++code) {
        const int conditions[4] = {code & 7, (code >> 3) & 7, (code >> 6) & 7, (code >> 9) & 7};
        MifareClassicBlock block;
        MifareClassicKey key = {0};
        mifare_classic_trailer_block(&block, key, freefareCondition(conditions[0]), freefareCondition(conditions[1]),
                                     freefareCondition(conditions[2]), freefareCondition(conditions[3]), 0, key);
        const std::array<std::uint8_t, 3> bits = {block[6], block[7], block[8]};
        const auto decoded = sim::decodeAccessBits(bits);
        ASSERT_TRUE(decoded) << code;
        for (int b = 0; b < 4; ++b) ASSERT_EQ((*decoded)[static_cast<std::size_t>(b)], conditions[b]) << code;
        // One bit that disagrees with its inverted copy.
        std::array<std::uint8_t, 3> broken = bits;
        broken[static_cast<std::size_t>(code % 3)] ^= static_cast<std::uint8_t>(1 << (code % 8));
        ASSERT_FALSE(sim::decodeAccessBits(broken)) << code;
    }
}

TEST(ClassicLayout, DataBlocksSkipTheTrailers) {
    const std::vector<int> blocks = Classic1k::dataBlocks();
    ASSERT_EQ(blocks.size(), 45u);
    EXPECT_EQ(blocks.front(), 4);
    EXPECT_EQ(std::vector<int>(blocks.begin(), blocks.begin() + 4), (std::vector<int>{4, 5, 6, 8}));
    EXPECT_EQ(blocks.back(), 62);
    for (int b : blocks) EXPECT_NE(b % 4, 3);
}

TEST(Type2Layout, LockBytesGoToEachChipsOwnPage) {
    // The NTAG21x datasheets: NTAG213 locks pages 16-39 two pages a bit from
    // page 40; NTAG215 (pages 16-129) and NTAG216 (16-225) sixteen pages a
    // bit from pages 130 and 226. Elsewhere the bytes follow the data area,
    // a bit for each 8 bytes.
    struct Case {
        int size;
        int page;
        Bytes bytes;
    };
    const Case cases[] = {
        {48, 16, {}},
        {56, 18, {0x01}},
        {64, 20, {0x03}},
        {144, 40, {0xFF, 0x0F, 0x00, 0x00}},
        {496, 130, {0x7F, 0x00, 0x00, 0x00}},  // data area pages 4-127: lock bits 0-6
        {872, 226, {0xFF, 0x1F, 0x00, 0x00}},  // data area pages 4-221: lock bits 0-12
    };
    for (const Case& c : cases) {
        const auto [page, bytes] = Ultralight::getLockingBytes(c.size);
        EXPECT_EQ(page, c.page) << c.size;
        EXPECT_EQ(bytes, c.bytes) << c.size;
    }
}

TEST(Type5Layout, ContainerCarriesTheDataAreaInEightBytes) {
    // The NFC Forum Type 5 container's MLEN: the bytes after the 4-byte
    // container, in units of 8; FF from 2048 bytes on, as before.
    const std::pair<int, std::uint8_t> cases[] = {{112, 108 / 8},   {256, 252 / 8}, {1024, 1020 / 8}, {2040, 2036 / 8},
                                                  {2047, 2043 / 8}, {2048, 0xFF},   {8192, 0xFF},     {0, 0x00}};
    for (const auto& [size, sizeByte] : cases) {
        EXPECT_EQ(Iso15693::generateHeader(true, size), (Bytes{0xE1, 0x40, sizeByte, 0x00})) << size;
        // A card to be locked says read access only (version 1.0, write access 3).
        EXPECT_EQ(Iso15693::generateHeader(true, size, true), (Bytes{0xE1, 0x43, sizeByte, 0x00})) << size;
    }
}

TEST(UriRecord, AbbreviationsOfTheNfcForumTable) {
    auto payload = [](std::uint8_t code, const std::string& rest) {
        Bytes out(rest.begin(), rest.end());
        out.insert(out.begin(), code);
        return out;
    };
    const std::pair<std::string, Bytes> cases[] = {
        {"tel:123", payload(0x05, "123")},
        // The first matching row wins: 0x01 comes before the shorter 0x03.
        {"http://www.example.com", payload(0x01, "example.com")},
        {"https://www.example.com", payload(0x02, "example.com")},
        {"http://example.com", payload(0x03, "example.com")},
        // A URI shorter than row 0x07's 26-character prefix.
        {"ftp://ftp.example.org", payload(0x08, "example.org")},
        {"urn:epc:id:sgtin", payload(0x13, "epc:id:sgtin")},
        {"x", payload(0x00, "x")},
        {"HTTP://WWW.EXAMPLE.COM", payload(0x00, "HTTP://WWW.EXAMPLE.COM")},
        {"", payload(0x00, "")},
    };
    for (const auto& [uri, expected] : cases)
        EXPECT_EQ(cVardaOmniraDelegate::replaceUrlHeadWithEnumChar(uri), expected) << uri;
    EXPECT_FALSE(cVardaOmniraDelegate::replaceUrlHeadWithEnumChar("https://bücher.example"));
}

TEST(RawDataItem, Base64AndTextWhenUtf8) {
    const Bytes zeros(720, 0x00);
    const auto blank = cVardaOmniraDelegate::getRawDataStrings(zeros);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->front().at("base64Data").size(), 960u);
    EXPECT_EQ(blank->front().at("data"), std::string(720, '\0'));
    const auto text = cVardaOmniraDelegate::getRawDataStrings(Bytes{'h', 'i', 0xC3, 0xA9});
    EXPECT_EQ(*text, (PayloadItem{{{"type", "rawData"}, {"base64Data", "aGnDqQ=="}, {"data", "hi\xC3\xA9"}}}));
    const auto binary = cVardaOmniraDelegate::getRawDataStrings(Bytes{0xFF, 0xFE});
    EXPECT_EQ(*binary, (PayloadItem{{{"type", "rawData"}, {"base64Data", "//4="}}}));
    EXPECT_FALSE(cVardaOmniraDelegate::getRawDataStrings(Bytes{}));
}

}  // namespace
