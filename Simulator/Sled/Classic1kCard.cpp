#include "Simulator/Sled/Classic1kCard.h"

#include <algorithm>

namespace sim {

namespace {

constexpr int kBlocks = 64;

// Who may do something: nobody, key A, key B or either.
enum Who { kNever = 0, kKeyA = 1, kKeyB = 2, kEither = 3 };

// Data blocks by access condition C1C2C3: read, write.
constexpr Who kDataRead[8] = {kEither, kEither, kEither, kKeyB, kEither, kKeyB, kEither, kNever};
constexpr Who kDataWrite[8] = {kEither, kNever, kNever, kKeyB, kKeyB, kNever, kKeyB, kNever};

// Trailer by access condition C1C2C3.
struct TrailerRights {
    Who keyAWrite, accessRead, accessWrite, keyBRead, keyBWrite;
};
constexpr TrailerRights kTrailer[8] = {
    {kKeyA, kKeyA, kNever, kKeyA, kKeyA},       // 000
    {kKeyA, kKeyA, kKeyA, kKeyA, kKeyA},        // 001 (transport)
    {kNever, kKeyA, kNever, kKeyA, kNever},     // 010
    {kKeyB, kEither, kKeyB, kNever, kKeyB},     // 011
    {kKeyB, kEither, kNever, kNever, kKeyB},    // 100
    {kNever, kEither, kKeyB, kNever, kNever},   // 101
    {kNever, kEither, kNever, kNever, kNever},  // 110
    {kNever, kEither, kNever, kNever, kNever},  // 111
};

// Key B is readable (and so only data, never a key) under these conditions.
bool keyBReadable(int trailerCondition) { return kTrailer[trailerCondition].keyBRead != kNever; }

int bit(std::uint8_t nibble, int block) { return (nibble >> block) & 1; }

}  // namespace

std::optional<std::array<int, 4>> decodeAccessBits(std::span<const std::uint8_t, 3> b) {
    const std::uint8_t c1 = b[1] >> 4, c2 = b[2] & 0x0F, c3 = b[2] >> 4;
    const std::uint8_t notC1 = b[0] & 0x0F, notC2 = b[0] >> 4, notC3 = b[1] & 0x0F;
    if ((c1 ^ notC1) != 0x0F || (c2 ^ notC2) != 0x0F || (c3 ^ notC3) != 0x0F) return std::nullopt;
    std::array<int, 4> conditions{};
    for (int block = 0; block < 4; ++block)
        conditions[static_cast<std::size_t>(block)] = (bit(c1, block) << 2) | (bit(c2, block) << 1) | bit(c3, block);
    return conditions;
}

Classic1kCard::Classic1kCard(CardBytes uid) : SimCard(std::move(uid)) {
    // Block 0: the UID, for a 4-byte UID its check byte, then SAK, ATQA and
    // the manufacturer's bytes.
    const CardBytes& id = this->uid();
    std::uint8_t* b0 = blockAt(0);
    std::copy(id.begin(), id.end(), b0);
    std::size_t at = id.size();
    if (id.size() == 4) b0[at++] = id[0] ^ id[1] ^ id[2] ^ id[3];
    b0[at++] = sak();
    for (std::uint8_t a : atqa()) b0[at++] = a;
    for (std::uint8_t fill = 0x62; at < 16; ++fill) b0[at++] = fill;
    // Transport configuration in every trailer.
    constexpr std::uint8_t transport[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                            0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int sector = 0; sector < 16; ++sector) std::copy(transport, transport + 16, blockAt(4 * sector + 3));
}

CardBytes Classic1kCard::atqa() const {
    // Bits 7-6 of the first byte tell the UID size.
    return uid().size() == 4 ? CardBytes{0x04, 0x00} : CardBytes{0x44, 0x00};
}

void Classic1kCard::activate() {
    active_ = true;
    sector_.reset();
}

void Classic1kCard::powerOff() {
    active_ = false;
    sector_.reset();
}

CardReply Classic1kCard::refuse() {
    active_ = false;
    sector_.reset();
    return CardReply::nak();
}

int Classic1kCard::condition(int block) const {
    const std::uint8_t* trailer = blockAt(block / 4 * 4 + 3);
    const auto conditions = decodeAccessBits(std::span<const std::uint8_t, 3>(trailer + 6, 3));
    return conditions ? (*conditions)[static_cast<std::size_t>(block % 4)] : 7;
}

CardReply Classic1kCard::exchange(std::span<const std::uint8_t> frame) {
    if (!active_ || frame.empty()) return CardReply::none();
    switch (frame[0]) {
    case 0x60: return authenticate(Key::A, frame);
    case 0x61: return authenticate(Key::B, frame);
    case 0x30:
        if (frame.size() != 2) return refuse();
        return read(frame[1]);
    case 0xA0:
        if (frame.size() != 18) return refuse();
        return write(frame[1], frame.subspan(2));
    case 0x50:  // halt: no answer
        active_ = false;
        sector_.reset();
        return CardReply::none();
    default: return refuse();
    }
}

CardReply Classic1kCard::authenticate(Key key, std::span<const std::uint8_t> frame) {
    // 60/61, block, the UID, the 6-byte key.
    const std::size_t uidLength = uid().size();
    const bool wellFormed = frame.size() == 2 + uidLength + 6 && frame[1] < kBlocks &&
                            std::equal(uid().begin(), uid().end(), frame.begin() + 2);
    const int sector = wellFormed ? frame[1] / 4 : 0;
    const std::uint8_t* trailer = blockAt(4 * sector + 3);
    const std::uint8_t* stored = key == Key::A ? trailer : trailer + 10;
    if (!wellFormed || blocked_[static_cast<std::size_t>(sector)] ||
        !std::equal(stored, stored + 6, frame.begin() + 2 + static_cast<std::ptrdiff_t>(uidLength))) {
        // The reader's answer is not the card's: the card falls silent.
        active_ = false;
        sector_.reset();
        return CardReply::none();
    }
    sector_ = sector;
    key_ = key;
    return CardReply::bytes({});
}

CardReply Classic1kCard::read(int block) {
    if (block >= kBlocks || !sector_ || block / 4 != *sector_) return refuse();
    const int trailerCondition = condition(4 * *sector_ + 3);
    const Who who = key_ == Key::A ? kKeyA : kKeyB;
    // With key B readable, key B opens the sector but allows no access.
    if (key_ == Key::B && keyBReadable(trailerCondition)) return refuse();
    const std::uint8_t* data = blockAt(block);
    if (block % 4 != 3) {
        if (!(kDataRead[condition(block)] & who)) return refuse();
        return CardReply::bytes({data, data + 16});
    }
    // A trailer: key A never reads; the rest as far as the rights allow.
    CardBytes out(16, 0x00);
    const TrailerRights& rights = kTrailer[trailerCondition];
    if (rights.accessRead & who) std::copy(data + 6, data + 10, out.begin() + 6);
    if (rights.keyBRead & who) std::copy(data + 10, data + 16, out.begin() + 10);
    return CardReply::bytes(std::move(out));
}

CardReply Classic1kCard::write(int block, std::span<const std::uint8_t> data) {
    if (block == 0 || block >= kBlocks || !sector_ || block / 4 != *sector_) return refuse();
    const int trailerCondition = condition(4 * *sector_ + 3);
    const Who who = key_ == Key::A ? kKeyA : kKeyB;
    if (key_ == Key::B && keyBReadable(trailerCondition)) return refuse();
    std::uint8_t* stored = blockAt(block);
    if (block % 4 != 3) {
        if (!(kDataWrite[condition(block)] & who)) return refuse();
        std::copy(data.begin(), data.end(), stored);
        return CardReply::ack();
    }
    // A trailer: each part is written only where the rights allow it.
    const TrailerRights& rights = kTrailer[trailerCondition];
    const bool keyA = rights.keyAWrite & who, access = rights.accessWrite & who, keyB = rights.keyBWrite & who;
    if (!keyA && !access && !keyB) return refuse();
    if (keyA) std::copy(data.begin(), data.begin() + 6, stored);
    if (access) std::copy(data.begin() + 6, data.begin() + 10, stored + 6);
    if (keyB) std::copy(data.begin() + 10, data.end(), stored + 10);
    // Access bits whose copies disagree block the sector for good.
    if (!decodeAccessBits(std::span<const std::uint8_t, 3>(stored + 6, 3))) {
        blocked_[static_cast<std::size_t>(*sector_)] = true;
        active_ = false;
        sector_.reset();
    }
    return CardReply::ack();
}

}  // namespace sim
