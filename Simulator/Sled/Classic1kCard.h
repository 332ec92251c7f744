#pragma once
// A MIFARE Classic 1K card as its datasheet describes it: 16 sectors of 4
// blocks of 16 bytes, block 3 of each sector its trailer (key A, access bits,
// general-purpose byte, key B). Authentication with key A or B opens a sector;
// the access bits decide, per block, what each key may read and write. A
// failed authentication or a refused command sends the card back to idle
// (it must be selected again). Block 0 is read-only; trailer reads give key A
// as zeros. A trailer written with access bits whose inverted copies do not
// match blocks its sector for good. A new card carries the transport
// configuration: keys FF..FF, access bytes FF 07 80, byte 9 69.
//
// Frames (after the reader's select): 60/61 block uid key (authenticate with
// key A/B), 30 block (read), A0 block data (write), 50 00 (halt).
#include <array>
#include <optional>

#include "Simulator/Sled/SimCard.h"

namespace sim {

// The access condition (C1 C2 C3 as bits 2 1 0) of block 0-3 of a trailer;
// none when the inverted copies do not match.
std::optional<std::array<int, 4>> decodeAccessBits(std::span<const std::uint8_t, 3> bytes);

class Classic1kCard : public SimCard {
public:
    explicit Classic1kCard(CardBytes uid);

    std::string kind() const override { return "Classic1k"; }
    CardProtocol protocol() const override { return CardProtocol::Iso14443A; }
    CardBytes atqa() const override;
    std::uint8_t sak() const override { return 0x08; }

    void activate() override;
    void powerOff() override;
    CardReply exchange(std::span<const std::uint8_t> frame) override;
    CardBytes memory() const override { return {memory_.begin(), memory_.end()}; }

    bool sectorBlocked(int sector) const { return blocked_[static_cast<std::size_t>(sector)]; }

private:
    enum class Key { A, B };
    CardReply authenticate(Key key, std::span<const std::uint8_t> frame);
    CardReply read(int block);
    CardReply write(int block, std::span<const std::uint8_t> data);
    CardReply refuse();  // NAK, back to idle
    std::uint8_t* blockAt(int block) { return memory_.data() + 16 * block; }
    const std::uint8_t* blockAt(int block) const { return memory_.data() + 16 * block; }
    // The access condition of a block of the open sector.
    int condition(int block) const;

    std::array<std::uint8_t, 1024> memory_{};
    std::array<bool, 16> blocked_{};
    bool active_ = false;
    std::optional<int> sector_;  // the authenticated sector
    Key key_ = Key::A;
};

}  // namespace sim
