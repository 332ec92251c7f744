#pragma once
// Between NDEF messages and card memory. On the way in: walk the TLV blocks
// of a card's data area, parse the value of every NDEF Message TLV and turn
// the records into NDEF record dictionaries. On the way out: build a message
// of one record, wrap a message into an NDEF Message TLV with a terminator,
// and pad bytes to whole blocks or pages.
//
// Class-level operations only; no state, any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sources/Common/Utilities.h"
#include "Sources/Common/Value.h"
#include "Sources/Nfc/CustomNdef.h"

class VardaNdef {
public:
    VardaNdef() = delete;

    using Bytes = std::vector<std::uint8_t>;

    // One TLV block read from card memory; data is a copy of its value.
    struct st_Tlv {
        std::uint8_t type;
        Bytes data;
    };

    // The record dictionaries of every NDEF message in a card's data area
    // (which starts at its first TLV). Empty when there is no readable
    // message with records; none when the flattening or the interpretation
    // of the records answers none.
    static std::optional<std::vector<PayloadDictionary>> getReturnNfcCardValuesFromRawData(
        std::span<const std::uint8_t> data);
    // Whether the TLV walk over the start of a data area ends within these
    // bytes, at a Terminator TLV after whole TLVs; a TLV cut short by their
    // end leaves it open (more of the area may complete it).
    static bool tlvWalkEnds(std::span<const std::uint8_t> data);
    // The bytes followed by zero bytes up to the next multiple of amount;
    // bytes whose length is already a multiple (empty bytes too) are left as
    // they are. An amount below 1 gives the bytes unchanged.
    static Bytes addPaddingBytes(std::span<const std::uint8_t> data, int amount);
    // The NDEF Message TLV of a message followed by the Terminator TLV;
    // empty bytes with isNdef clear, or for a message above 65,535 bytes,
    // which no TLV length can hold.
    static Bytes wrapDataIntoTlv(std::span<const std::uint8_t> data, bool isNdef);
    // A message of one record: value's "mime_type" is the record type,
    // its "data" the payload. None for the type "unknown", a missing entry,
    // a type that is not ASCII or longer than 255 characters, and a payload
    // too long for the 4-byte length.
    static std::optional<Bytes> generateNdefMessage(const ContainerDict& value, CustomNdef::NFCTypeNameFormat tnfType);

private:
    static std::vector<st_Tlv> parseTlvs(std::span<const std::uint8_t> data);
    static CustomNdef::Messages parseNdefMessages(const std::vector<st_Tlv>& tlvs);
};
