#pragma once
// NFC Forum Type 2 chips as their datasheets describe them: MIFARE Ultralight
// (16 pages) and NTAG213 (45), NTAG215 (135), NTAG216 (231), pages of 4 bytes.
//
//   pages 0-1   UID and its check bytes: read-only
//   page 2      check byte, internal byte, static lock bytes 0 and 1
//   page 3      capability container: one-time programmable (bits only set)
//   page 4 on   user memory
//   NTAG only:  the dynamic lock bytes (page 40, 130 or 226), then the
//               configuration pages CFG0 (AUTH0 in byte 3), CFG1 (ACCESS),
//               PWD and PACK
//
// Static lock byte 0: bit 0 freezes the lock bit of page 3, bit 1 those of
// pages 4-9, bit 2 those of pages 10-15, bit 3 locks page 3, bits 4-7 pages
// 4-7; byte 1 bit n locks page 8 + n. Dynamic lock bits lock the pages from
// 16 on, 2 pages a bit (NTAG213) or 16 pages a bit (NTAG215, NTAG216); the
// third dynamic byte holds their freeze bits. Lock bits are only ever set.
// Pages from AUTH0 on are protected by the password, which this card is never
// given: writing them is refused (and reading them too when ACCESS bit 7 is
// set).
//
// Frames: 30 page (READ, 4 pages with roll-over at the end), A2 page data
// (WRITE, one page), 60 (GET_VERSION, NTAG). A refused frame gets a NAK and
// sends the card back to idle.
#include <array>
#include <vector>

#include "Simulator/Sled/SimCard.h"

namespace sim {

enum class Type2Chip { Ultralight, NTAG213, NTAG215, NTAG216 };

class Type2Card : public SimCard {
public:
    Type2Card(Type2Chip chip, CardBytes uid);

    std::string kind() const override;
    CardProtocol protocol() const override { return CardProtocol::Iso14443A; }
    CardBytes atqa() const override { return {0x44, 0x00}; }
    std::uint8_t sak() const override { return 0x00; }

    void activate() override { active_ = true; }
    void powerOff() override { active_ = false; }
    CardReply exchange(std::span<const std::uint8_t> frame) override;
    CardBytes memory() const override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    // Whether a write to the page is refused by a lock bit.
    bool pageLocked(int page) const;

private:
    using Page = std::array<std::uint8_t, 4>;
    CardReply read(int page);
    CardReply write(int page, std::span<const std::uint8_t> data);
    CardReply refuse() {
        active_ = false;
        return CardReply::nak();
    }
    bool isNtag() const { return chip_ != Type2Chip::Ultralight; }
    int lastUserPage() const;
    int dynamicLockPage() const { return lastUserPage() + 1; }
    int auth0() const;
    int dynamicGranularity() const { return chip_ == Type2Chip::NTAG213 ? 2 : 16; }
    int dynamicBits() const;
    void writeStaticLock(std::span<const std::uint8_t> data);
    void writeDynamicLock(std::span<const std::uint8_t> data);

    Type2Chip chip_;
    std::vector<Page> pages_;
    bool active_ = false;
};

}  // namespace sim
