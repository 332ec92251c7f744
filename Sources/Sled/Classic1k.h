#pragma once
// MIFARE Classic 1K cards on the sled: the card layout (16 sectors of 4
// blocks, block 3 of each the trailer; the MIFARE Application Directory in
// blocks 1 and 2; the data blocks of sectors 1 to 15, 720 bytes), reading as
// NDEF records or raw data, and writing with NDEF formatting and locking.
//
// A card is read through its MAD (the sectors it marks 03 E1 read with the
// NFC Forum key) or, without a readable MAD or NDEF sectors, as the raw data
// blocks of sectors 1 to 15 with the transport key.
//
// Class-level operations only; they run on the thread of the card event
// (the main thread) and block on each card command.
#include <array>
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

class Classic1k {
public:
    Classic1k() = delete;
    using Bytes = std::vector<std::uint8_t>;
    using Key = std::array<std::uint8_t, 6>;
    using Block = std::array<std::uint8_t, 16>;

    // Published keys: key A of sector 0 on formatted cards, key A of NDEF
    // sectors, and the key of blank cards (also key B of every trailer this
    // system writes).
    static constexpr Key kMadPublicKey = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    static constexpr Key kNfcForumPublicKey = {0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7};
    static constexpr Key kTransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    // Trailers this system writes (key A, access bits, GPB, key B).
    static constexpr Block kMadTrailerFormatted = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x78, 0x77,
                                                   0x88, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr Block kNdefTrailerFormatted = {0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7, 0x7F, 0x07,
                                                    0x88, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr Block kMadTrailerLocked = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x07, 0x8F,
                                                0x0F, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr Block kNdefTrailerLocked = {0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7, 0x07, 0x8F,
                                                 0x0F, 0x43, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The MAD the formatter writes: CRC 14, info byte 01, sectors 1-15 NDEF.
    static constexpr std::array<std::uint8_t, 32> kMad = {
        0x14, 0x01, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1,
        0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1};
    static constexpr std::uint8_t kLockedGpb = 0x43;
    static constexpr std::size_t kCapacity = 720;

    // The card's NDEF records or its raw-data item; none when nothing could
    // be read.
    static std::optional<PayloadItem> processMifare1k(std::int32_t card_id, const std::shared_ptr<Tavrix>& _device);
    static std::optional<PayloadItem> processMifare1k(std::int32_t card_id, CardCommands& device);
    // Raw bytes (padded with zeros to all 720) or a TLV-wrapped NDEF message
    // (padded to whole blocks), after NDEF formatting; locked for good on
    // request.
    static Result writeClassic1k(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndexStruct,
                                 std::span<const std::uint8_t> data, bool isNdef, bool lock);
    static Result writeClassic1k(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                                 std::span<const std::uint8_t> data, bool isNdef, bool lock);

    // The data blocks in writing order: 4, 5, 6, 8, ... 62.
    static std::vector<int> dataBlocks();

private:
    // The sector the card holds open through one phase of a read or write.
    // A sector stays authenticated for every block read or written in it
    // until its trailer is written (which may change its keys) or a command
    // fails (the card goes back to idle); a sector that refused the key is
    // not asked again in the same phase.
    class Session {
    public:
        Session(CardCommands& device, std::int32_t cardId, std::span<const std::uint8_t> key, char keyType)
            : device_(device), cardId_(cardId), key_(key), keyType_(keyType) {}
        // Authenticates the sector of `block` unless it is open already.
        Result open(int block);
        // After a command at `block`: whether it went through.
        void done(int block, bool ok);

    private:
        CardCommands& device_;
        std::int32_t cardId_;
        std::span<const std::uint8_t> key_;
        char keyType_;
        std::optional<int> sector_;
        std::optional<std::pair<int, Result>> refused_;
    };

    static Result authenticateCard(std::span<const std::uint8_t> key, std::int32_t cardId, int address,
                                   CardCommands& device, char keyType);
    static std::optional<std::vector<int>> checkClassic1kMad(std::int32_t card_id, CardCommands& device);
    static std::optional<Bytes> readCard(std::int32_t card_id, CardCommands& device, std::span<const std::uint8_t> key,
                                         const std::vector<int>& sectors);
    static std::optional<Bytes> getRawData(std::int32_t card_id, CardCommands& device);

    static Result configureNdefCard(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct);
    static Result writeConfigureNdefCard(Session& session, std::int32_t cardId, CardCommands& device, int address,
                                         std::span<const std::uint8_t> data);
    static Result configureDataNdefCard(Session& session, CardCommands& device, std::int32_t cardId,
                                        std::span<const std::uint8_t> configData);
    static Result writeClassic1kData(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                                     std::span<const std::uint8_t> data, std::span<const std::uint8_t> key,
                                     bool isNdef);
    static Result lockCard(CardCommands& device, std::int32_t cardId);
};
