// The simulated cards against their datasheets: MIFARE Classic 1K access
// conditions, the Type 2 chips' one-time-programmable and lock bytes, and the
// ISO 15693 commands and locks. The cards are driven frame by frame, as the
// reader chip drives them.
#include <gtest/gtest.h>

#include "Simulator/Sled/Classic1kCard.h"
#include "Simulator/Sled/Iso15693Card.h"
#include "Simulator/Sled/Type2Card.h"

namespace {

using sim::CardBytes;
using sim::CardReply;
using Kind = CardReply::Kind;

const CardBytes kUid = {0xDE, 0xAD, 0xBE, 0xEF};
const CardBytes kFF(6, 0xFF);

CardBytes cat(std::initializer_list<CardBytes> parts) {
    CardBytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Classic {
    sim::Classic1kCard card{kUid};
    Classic() { card.activate(); }
    bool auth(char key, int block, const CardBytes& value) {
        const CardReply r = card.exchange(cat(
            {{static_cast<std::uint8_t>(key == 'A' ? 0x60 : 0x61), static_cast<std::uint8_t>(block)}, kUid, value}));
        if (r.kind != Kind::Data) card.activate();  // the reader selects the card again
        return r.kind == Kind::Data;
    }
    // A refused command sends the card to idle; the reader selects it again.
    CardReply read(int block) { return again(card.exchange(CardBytes{0x30, static_cast<std::uint8_t>(block)})); }
    Kind write(int block, const CardBytes& data) {
        return again(card.exchange(cat({{0xA0, static_cast<std::uint8_t>(block)}, data}))).kind;
    }
    CardReply again(CardReply reply) {
        if (reply.kind == Kind::Nak || reply.kind == Kind::None) card.activate();
        return reply;
    }
};

CardBytes trailer(const CardBytes& keyA, CardBytes access, const CardBytes& keyB) { return cat({keyA, access, keyB}); }

TEST(SimClassic, TransportCardAndItsKeys) {
    Classic c;
    // Key A opens a sector; a wrong key sends the card back to idle.
    EXPECT_TRUE(c.auth('A', 4, kFF));
    EXPECT_FALSE(c.auth('A', 8, CardBytes(6, 0x00)));
    EXPECT_EQ(c.read(4).kind, Kind::Nak) << "the failed authentication dropped sector 1";
    ASSERT_TRUE(c.auth('A', 4, kFF));
    // The trailer reads key A as zeros, then FF 07 80 69 and key B.
    EXPECT_EQ(c.read(7).data, cat({CardBytes(6, 0), {0xFF, 0x07, 0x80, 0x69}, kFF}));
    // Block 0 is read-only.
    ASSERT_TRUE(c.auth('A', 0, kFF));
    EXPECT_EQ(c.write(0, CardBytes(16, 0)), Kind::Nak);
    // Key B is readable in the transport configuration, so it opens the
    // sector but allows nothing.
    EXPECT_TRUE(c.auth('B', 4, kFF));
    EXPECT_EQ(c.read(4).kind, Kind::Nak);
    // Commands to another sector than the one opened are refused.
    ASSERT_TRUE(c.auth('A', 4, kFF));
    EXPECT_EQ(c.read(8).kind, Kind::Nak);
}

TEST(SimClassic, AccessBitsDecidePerKey) {
    Classic c;
    const CardBytes keyA = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, keyB(6, 0xB0);
    ASSERT_TRUE(c.auth('A', 7, kFF));
    // Data blocks 100 (read either key, write key B), trailer 011.
    ASSERT_EQ(c.write(7, trailer(keyA, {0x78, 0x77, 0x88, 0xC1}, keyB)), Kind::Ack);
    EXPECT_FALSE(c.auth('A', 4, kFF)) << "key A changed";
    ASSERT_TRUE(c.auth('A', 4, keyA));
    EXPECT_EQ(c.read(5).kind, Kind::Data);
    EXPECT_EQ(c.write(5, CardBytes(16, 1)), Kind::Nak);
    ASSERT_TRUE(c.auth('B', 4, keyB));
    EXPECT_EQ(c.write(5, CardBytes(16, 1)), Kind::Ack);
    // Key B is not readable now: zeros in its place.
    EXPECT_EQ(c.read(7).data, cat({CardBytes(6, 0), {0x78, 0x77, 0x88, 0xC1}, CardBytes(6, 0)}));
    // 07 8F 0F: nothing in the sector can be written with any key.
    ASSERT_EQ(c.write(7, trailer(keyA, {0x07, 0x8F, 0x0F, 0x43}, keyB)), Kind::Ack);
    ASSERT_TRUE(c.auth('B', 4, keyB));
    EXPECT_EQ(c.write(4, CardBytes(16, 2)), Kind::Nak);
    ASSERT_TRUE(c.auth('B', 4, keyB));
    EXPECT_EQ(c.write(7, trailer(kFF, {0xFF, 0x07, 0x80, 0x69}, kFF)), Kind::Nak);
    ASSERT_TRUE(c.auth('A', 4, keyA));
    EXPECT_EQ(c.read(5).data, CardBytes(16, 1));
}

TEST(SimClassic, InconsistentAccessBitsBlockTheSector) {
    Classic c;
    ASSERT_TRUE(c.auth('A', 11, kFF));
    ASSERT_EQ(c.write(11, trailer(kFF, {0xFF, 0x07, 0x81, 0x69}, kFF)), Kind::Ack);
    EXPECT_TRUE(c.card.sectorBlocked(2));
    c.card.activate();
    EXPECT_FALSE(c.auth('A', 8, kFF));
    EXPECT_FALSE(c.auth('B', 8, kFF));
    EXPECT_TRUE(c.auth('A', 4, kFF)) << "other sectors are not touched";
}

struct Type2 {
    sim::Type2Card card;
    explicit Type2(sim::Type2Chip chip) : card(chip, {0x04, 1, 2, 3, 4, 5, 6}) { card.activate(); }
    Kind write(int page, CardBytes data) {
        const CardReply r = card.exchange(cat({{0xA2, static_cast<std::uint8_t>(page)}, data}));
        card.activate();
        return r.kind;
    }
    CardBytes page(int p) const {
        const CardBytes m = card.memory();
        return CardBytes(m.begin() + 4 * p, m.begin() + 4 * p + 4);
    }
};

TEST(SimType2, DeliveredContainersAndPages) {
    struct Case {
        sim::Type2Chip chip;
        int pages;
        CardBytes cc;
    };
    const Case cases[] = {{sim::Type2Chip::Ultralight, 16, {0, 0, 0, 0}},
                          {sim::Type2Chip::NTAG213, 45, {0xE1, 0x10, 0x12, 0x00}},
                          {sim::Type2Chip::NTAG215, 135, {0xE1, 0x10, 0x3E, 0x00}},
                          {sim::Type2Chip::NTAG216, 231, {0xE1, 0x10, 0x6D, 0x00}}};
    for (const Case& c : cases) {
        Type2 t(c.chip);
        EXPECT_EQ(t.card.pageCount(), c.pages);
        EXPECT_EQ(t.page(3), c.cc);
        // UID with its check bytes: 88 ^ UID0-2 and UID3-6.
        EXPECT_EQ(t.page(0), (CardBytes{0x04, 1, 2, 0x88 ^ 0x04 ^ 1 ^ 2}));
        EXPECT_EQ(t.page(2)[0], 3 ^ 4 ^ 5 ^ 6);
        // Reads of 4 pages roll over at the end; past the end is refused.
        const CardReply last = t.card.exchange(CardBytes{0x30, static_cast<std::uint8_t>(c.pages - 1)});
        ASSERT_EQ(last.kind, Kind::Data);
        EXPECT_TRUE(std::equal(last.data.begin() + 4, last.data.begin() + 8, t.page(0).begin()));
        EXPECT_EQ(t.card.exchange(CardBytes{0x30, static_cast<std::uint8_t>(c.pages)}).kind, Kind::Nak);
        t.card.activate();
    }
}

TEST(SimType2, OneTimeProgrammableAndLockBits) {
    Type2 t(sim::Type2Chip::Ultralight);
    EXPECT_EQ(t.write(0, {1, 1, 1, 1}), Kind::Nak);
    EXPECT_EQ(t.write(1, {1, 1, 1, 1}), Kind::Nak);
    // Page 3 takes bits, never loses them.
    EXPECT_EQ(t.write(3, {0xE1, 0x10, 0x06, 0x00}), Kind::Ack);
    EXPECT_EQ(t.write(3, {0x00, 0x00, 0x00, 0x0F}), Kind::Ack);
    EXPECT_EQ(t.page(3), (CardBytes{0xE1, 0x10, 0x06, 0x0F}));
    // Static lock bits: page 4 (bit 4) and page 8 (byte 3 bit 0), then the
    // freeze bit of pages 4-9 keeps the others of that range as they are.
    EXPECT_EQ(t.write(2, {0, 0, 0x10 | 0x02, 0x01}), Kind::Ack);
    EXPECT_EQ(t.write(4, {1, 2, 3, 4}), Kind::Nak);
    EXPECT_EQ(t.write(8, {1, 2, 3, 4}), Kind::Nak);
    EXPECT_EQ(t.write(5, {1, 2, 3, 4}), Kind::Ack);
    EXPECT_EQ(t.write(2, {0, 0, 0x20, 0x04}), Kind::Ack);
    EXPECT_FALSE(t.card.pageLocked(5)) << "frozen";
    EXPECT_TRUE(t.card.pageLocked(10));
    // 00 00 FF FF locks everything from page 3.
    EXPECT_EQ(t.write(2, {0, 0, 0xFF, 0xFF}), Kind::Ack);
    EXPECT_EQ(t.write(3, {0, 0, 0, 0}), Kind::Nak);
    EXPECT_EQ(t.write(15, {0, 0, 0, 0}), Kind::Nak);
}

TEST(SimType2, DynamicLockBitsAndThePassword) {
    struct Case {
        sim::Type2Chip chip;
        int lockPage;
        CardBytes lock;  // dynamic lock bytes 0-1
        int lastLocked, firstFree;
    };
    const Case cases[] = {{sim::Type2Chip::NTAG213, 40, {0x01, 0x00}, 17, 18},
                          {sim::Type2Chip::NTAG215, 130, {0x01, 0x00}, 31, 32},
                          {sim::Type2Chip::NTAG216, 226, {0x00, 0x20}, 239 - 14, 16}};
    for (const Case& c : cases) {
        Type2 t(c.chip);
        EXPECT_EQ(t.page(c.lockPage), (CardBytes{0, 0, 0, 0xBD}));
        ASSERT_EQ(t.write(c.lockPage, {c.lock[0], c.lock[1], 0, 0}), Kind::Ack);
        EXPECT_EQ(t.write(c.lastLocked, {1, 1, 1, 1}), Kind::Nak) << c.lockPage;
        EXPECT_EQ(t.write(c.firstFree, {1, 1, 1, 1}), Kind::Ack) << c.lockPage;
        // AUTH0 (CFG0 byte 3) protects the pages from it on: without the
        // password nothing there can be written.
        EXPECT_EQ(t.page(c.lockPage + 1), (CardBytes{0x04, 0x00, 0x00, 0xFF}));
        ASSERT_EQ(t.write(c.lockPage + 1, {0x04, 0x00, 0x00, 0x10}), Kind::Ack);
        EXPECT_EQ(t.write(0x10, {2, 2, 2, 2}), Kind::Nak);
        EXPECT_EQ(t.write(5, {2, 2, 2, 2}), Kind::Ack);
        // The password reads as zeros.
        const CardReply pwd = t.card.exchange(CardBytes{0x30, static_cast<std::uint8_t>(c.lockPage + 3)});
        EXPECT_EQ(CardBytes(pwd.data.begin(), pwd.data.begin() + 4), CardBytes(4, 0));
    }
}

TEST(SimIso15693, BlocksLocksAndTheStandardsErrors) {
    const CardBytes uid = {1, 2, 3, 4, 5, 6, 7, 0xE0};
    sim::Iso15693Card card(uid, 4, 28);
    auto request = [&](std::uint8_t command, CardBytes params, std::uint8_t flags = 0x22) {
        return card.exchange(cat({{flags, command}, uid, params})).data;
    };
    EXPECT_EQ(request(0x21, {2, 9, 8, 7, 6}), (CardBytes{0x00}));
    EXPECT_EQ(request(0x20, {2}), (CardBytes{0x00, 9, 8, 7, 6}));
    EXPECT_EQ(request(0x20, {2}, 0x62), (CardBytes{0x00, 0x00, 9, 8, 7, 6}));
    EXPECT_EQ(request(0x22, {2}), (CardBytes{0x00}));
    EXPECT_EQ(request(0x22, {2}), (CardBytes{0x01, 0x11})) << "locked already";
    EXPECT_EQ(request(0x21, {2, 0, 0, 0, 0}), (CardBytes{0x01, 0x12})) << "a locked block";
    EXPECT_EQ(request(0x2C, {1, 2}), (CardBytes{0x00, 0, 1, 0}));
    EXPECT_EQ(request(0x20, {28}), (CardBytes{0x01, 0x10}));
    EXPECT_EQ(request(0x2B, {}), cat({{0x00, 0x0F}, uid, {0x00, 0x00, 27, 3, 0x01}}));
    // A request addressed to another card gets no answer.
    CardBytes other = uid;
    other[0] ^= 1;
    EXPECT_EQ(card.exchange(cat({{0x22, 0x20}, other, {0}})).kind, Kind::None);
}

}  // namespace
