#pragma once
// MIFARE Ultralight and NTAG cards (NFC Forum Type 2) on the sled: 4-byte
// pages read 16 bytes at a time and written one page at a time.
//
//   page 2, bytes 2-3   static lock bytes (locking writes 00 00 FF FF)
//   page 3              capability container E1, version, data-area size / 8,
//                       access (00 read and write, 0F read-only); one-time
//                       programmable
//   page 4 on           the data area: NDEF TLVs or raw bytes
//   then                the dynamic lock bytes of cards above 48 bytes
//
// Class-level operations only; they run on the thread of the card event and
// block on each card command.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Sources/Common/Result.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Sled/CardCommands.h"
#include "Sources/Sled/RfidCardIndexStruct.h"

class Tavrix;

class Ultralight {
public:
    Ultralight() = delete;
    using Bytes = std::vector<std::uint8_t>;

    // The data-area size a container reports, in bytes.
    struct NumberPtr {
        std::int32_t number = 0;
    };

    static std::optional<PayloadItem> processUltralight(std::int32_t cardId, const std::shared_ptr<Tavrix>& _device);
    static std::optional<PayloadItem> processUltralight(std::int32_t cardId, CardCommands& device);
    static Result writeUltralight(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndexStruct,
                                  std::span<const std::uint8_t> data, bool isNdef, bool lock);
    static Result writeUltralight(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                                  std::span<const std::uint8_t> data, bool isNdef, bool lock);

    // Where the dynamic lock bytes of a data area of `size` bytes go, and
    // what locks the whole area: on NTAG213, NTAG215 and NTAG216 (their
    // container sizes 144, 496 and 872 bytes) that chip's page and its three
    // lock bytes; otherwise the bytes right after the data area, a lock bit
    // for each 8 bytes.
    static std::pair<int, Bytes> getLockingBytes(int size);

private:
    // The container on page 3, or none. `read` gets the page as read (none
    // when the read failed) and `failed` the error of a failed read.
    static std::optional<Bytes> getHeader(std::int32_t cardId, CardCommands& device, NumberPtr& numberPtr,
                                          std::optional<Bytes>* read = nullptr, LibError* failed = nullptr);
    // The `length` bytes of the data area from page `address`, or as many
    // of them as hold the TLVs up to the Terminator TLV when they give NDEF
    // records; none when the first read fails.
    static std::optional<Bytes> readCard(std::int32_t cardId, CardCommands& device, std::int32_t address,
                                         std::int32_t length);
    // The container a write puts on page 3; none when page 3 could not be
    // read, with the read's error in `failed`.
    static std::optional<Bytes> generateHeader(CardCommands& device, std::int32_t cardId, bool isNdef,
                                               LibError& failed);
    static Result lockCard(CardCommands& device, std::int32_t cardId, int size);
};
