#pragma once
// An ISO 15693 vicinity card: a chosen number of blocks of a chosen size, each
// of which can be locked for good. Requests: flags, command, the UID (least
// significant byte first) when the address flag is set, parameters. Answers:
// flags 00 and the parameters, or flags 01 and an error code.
//
//   20 block          Read Single Block (with the option flag: the block's
//                     security status first)
//   21 block data     Write Single Block (refused on a locked block: 12)
//   22 block          Lock Block (a locked block: 11)
//   2B                Get System Information
//   2C first count-1  Get Multiple Block Security Status
#include <vector>

#include "Simulator/Sled/SimCard.h"

namespace sim {

class Iso15693Card : public SimCard {
public:
    Iso15693Card(CardBytes uid, int blockSize = 4, int blockCount = 64);

    std::string kind() const override { return "ISO15693"; }
    CardProtocol protocol() const override { return CardProtocol::Iso15693; }
    std::uint8_t dsfid() const override { return 0x00; }

    CardReply exchange(std::span<const std::uint8_t> frame) override;
    CardBytes memory() const override { return memory_; }

    bool blockLocked(int block) const { return locked_[static_cast<std::size_t>(block)]; }
    int blockSize() const { return blockSize_; }
    int blockCount() const { return blockCount_; }

private:
    static CardReply error(std::uint8_t code) { return CardReply::bytes({0x01, code}); }

    int blockSize_;
    int blockCount_;
    CardBytes memory_;
    std::vector<bool> locked_;
};

}  // namespace sim
