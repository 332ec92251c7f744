#pragma once
// The card handle: the index under which the sled library reported a
// detected card (every card command names the card by it) and the library's
// description of the card, whose type selects the card format.
#include <cstdint>
#include <memory>

#include "Tavrix/Library/rf/TVRFCardInfo.h"

struct RfidCardIndexStruct {
    std::int32_t index = 0;
    std::shared_ptr<const TVRFCardInfo> info;
};

// The card formats this system reads and writes, by TVRFCardInfo type.
enum class SupportedCards : int {
    mifareClassic = 2,  // MIFARE Classic 1K
    ultralight = 4,     // MIFARE Ultralight and NTAG (NFC Forum Type 2)
    iso15693 = 8,       // ISO 15693 (NFC Forum Type 5)
};
