#pragma once
// The raw-data item every card format of the sled answers for a card that
// holds no NDEF record: one dictionary with "type" "rawData", "base64Data"
// (all the bytes) and, when the bytes are UTF-8 text, "data".
//
// The card formats (Classic1k, Ultralight, Iso15693) build it here, and so
// does the event delegate's class-level getRawDataStrings, which calls them.
#include <cstdint>
#include <optional>
#include <span>

#include "Sources/Common/Utilities.h"

// None for no bytes.
std::optional<PayloadItem> rawDataItem(std::span<const std::uint8_t> data);
