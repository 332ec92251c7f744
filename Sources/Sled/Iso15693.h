#pragma once
// ISO 15693 cards (NFC Forum Type 5) on the sled: the card's blocks, read and
// written from block 0. NDEF data stands behind the capability container E1
// 40 (43 on a card being locked: no write access), the data area after the
// container / 8 (FF from 2048 bytes), 00; raw data fills the card from its
// first byte. Writing refuses a card with a locked block; locking locks every
// block.
//
// The library serves block numbers below 256 and 1024 bytes per read: the
// card is used up to its 256th block, and read in pieces.
//
// Class-level operations only; they run on the thread of the card event and
// block on each card command.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Sources/Common/Result.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Sled/CardCommands.h"
#include "Sources/Sled/RfidCardIndexStruct.h"

class Tavrix;

class Iso15693 {
public:
    Iso15693() = delete;
    using Bytes = std::vector<std::uint8_t>;

    static std::optional<PayloadItem> processIso15693(std::int32_t cardId, const std::shared_ptr<Tavrix>& _device,
                                                      const TVRFCardInfo& info);
    static std::optional<PayloadItem> processIso15693(std::int32_t cardId, CardCommands& device,
                                                      const TVRFCardInfo& info);
    static Result writeIso15693(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndexStruct,
                                std::span<const std::uint8_t> data, bool isNdef, bool lock);
    static Result writeIso15693(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                                std::span<const std::uint8_t> data, bool isNdef, bool lock);

    // The container for a card of `size` bytes, saying read-only when the
    // card is to be locked.
    static Bytes generateHeader(bool isNdef, int size, bool lock = false);

private:
    // The number of the first locked block; -1 when the status cannot be
    // read; none when no block is locked.
    static std::optional<int> getIsCardLocked(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct);
    static Result lockCard(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct);
};
