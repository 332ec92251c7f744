#pragma once
// A FeliCa card: its IDm (the UID) and PMm, and 16 blocks of 16 bytes
// readable without encryption through service 0x0009 or 0x000B. Frames and
// answers start with their length byte, the command (answer: command + 1)
// and the IDm:
//
//   00 system code (2), request code, time slot   Polling: 01, IDm, PMm
//   06 IDm, services (1), service codes (2 each, low byte first), blocks (1),
//      block list (2 or 3 bytes each)              Read Without Encryption:
//                                                  07, IDm, status flags 1
//                                                  and 2, blocks, data
#include <array>

#include "Simulator/Sled/SimCard.h"

namespace sim {

class FelicaCard : public SimCard {
public:
    explicit FelicaCard(CardBytes idm);

    std::string kind() const override { return "FeliCa"; }
    CardProtocol protocol() const override { return CardProtocol::Felica; }
    CardBytes pmm() const override { return {0x01, 0x20, 0x22, 0x04, 0x27, 0x67, 0x97, 0xFF}; }

    CardReply exchange(std::span<const std::uint8_t> frame) override;
    CardBytes memory() const override { return memory_; }

    static constexpr int kBlocks = 16;

private:
    CardReply answer(std::uint8_t code, const CardBytes& rest) const;
    CardBytes memory_;
};

// An ST SRI card (SRIX4K): an 8-byte UID and 128 blocks of 4 bytes.
//   08 block   Read Block: the block's 4 bytes
//   0B         Get UID: the UID, least significant byte first
class StSriCard : public SimCard {
public:
    explicit StSriCard(CardBytes uid) : SimCard(std::move(uid)), memory_(128 * 4, 0xFF) {}

    std::string kind() const override { return "STSRI"; }
    CardProtocol protocol() const override { return CardProtocol::StSri; }
    CardReply exchange(std::span<const std::uint8_t> frame) override;
    CardBytes memory() const override { return memory_; }

private:
    CardBytes memory_;
};

}  // namespace sim
