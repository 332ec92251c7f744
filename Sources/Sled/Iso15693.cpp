#include "Sources/Sled/Iso15693.h"

#include <algorithm>
#include <string>

#include "Sources/Common/PluginErrors.h"
#include "Sources/Nfc/VardaNdef.h"
#include "Sources/Sled/NdefWriteOrder.h"
#include "Sources/Sled/RawDataItem.h"
#include "Tavrix/Library/facade/Tavrix.h"

namespace {

using Bytes = Iso15693::Bytes;

constexpr std::uint8_t kMagic = 0xE1;
constexpr std::uint8_t kReadWrite = 0x40;  // version 1.0, read and write access
constexpr std::uint8_t kReadOnly = 0x43;   // version 1.0, read access, no write access
constexpr int kContainerSize = 4;
constexpr int kMaxBlocks = 256;   // block numbers travel in one byte
constexpr int kReadPiece = 1024;  // the most one read serves

int sledError() { return PluginErrorsTable::Code(PluginErrors::kVardaOmniraError); }

// The blocks this system uses: the card's, up to the 256th.
int usableBlocks(const TVRFCardInfo& info) { return std::clamp(info.nBlocks, 0, kMaxBlocks); }

int cardSize(const TVRFCardInfo& info) { return info.blockSize > 0 ? info.blockSize * usableBlocks(info) : 0; }

// The whole card from block 0, in reads of at most 1024 bytes; none when a
// read fails or the card has no blocks.
std::optional<Bytes> readAll(CardCommands& device, std::int32_t cardId, const TVRFCardInfo& info) {
    const int size = cardSize(info);
    if (size <= 0) return std::nullopt;
    const int piece = kReadPiece / info.blockSize * info.blockSize;
    if (piece <= 0) return std::nullopt;
    Bytes data;
    for (int at = 0; at < size; at += piece) {
        LibError error;
        const int length = std::min(piece, size - at);
        std::optional<Bytes> part = device.iso15693Read(cardId, at / info.blockSize, length, &error);
        if (!part || part->size() != static_cast<std::size_t>(length)) return std::nullopt;
        data.insert(data.end(), part->begin(), part->end());
    }
    return data;
}

}  // namespace

std::optional<PayloadItem> Iso15693::processIso15693(std::int32_t cardId, const std::shared_ptr<Tavrix>& _device,
                                                     const TVRFCardInfo& info) {
    if (!_device) return std::nullopt;
    TavrixCardCommands commands(_device);
    return processIso15693(cardId, commands, info);
}

std::optional<PayloadItem> Iso15693::processIso15693(std::int32_t cardId, CardCommands& device,
                                                     const TVRFCardInfo& info) {
    const std::optional<Bytes> data = readAll(device, cardId, info);
    if (!data) return std::nullopt;
    // A card too small for the container is raw data whatever its first byte.
    if (data->size() >= 4 && (*data)[0] == kMagic) {
        if (auto records = VardaNdef::getReturnNfcCardValuesFromRawData(std::span(*data).subspan(4))) return *records;
    }
    return rawDataItem(*data);
}

Bytes Iso15693::generateHeader(bool, int size, bool lock) {
    // The size byte counts the data area behind the container, in 8 bytes.
    const int area = std::max(size - kContainerSize, 0);
    const std::uint8_t sizeByte = size < 2048 ? static_cast<std::uint8_t>(area / 8) : 0xFF;
    return {kMagic, lock ? kReadOnly : kReadWrite, sizeByte, 0x00};
}

std::optional<int> Iso15693::getIsCardLocked(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct) {
    const int blocks = usableBlocks(*cardIndexStruct.info);
    if (blocks == 0) return std::nullopt;
    LibError error;
    const std::optional<Bytes> status =
        device.iso15693GetBlocksSecurityStatus(cardIndexStruct.index, 0, blocks, &error);
    if (!status) {
        dprint(error.message);
        return -1;
    }
    const auto locked = std::find(status->begin(), status->end(), 0x01);
    if (locked == status->end()) return std::nullopt;
    return static_cast<int>(locked - status->begin());
}

Result Iso15693::lockCard(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct) {
    std::optional<std::string> failure;
    for (int block = 0; block < usableBlocks(*cardIndexStruct.info); ++block) {
        LibError error;
        if (!device.iso15693LockBlock(cardIndexStruct.index, block, &error)) {
            dprint("Error locking card block " + std::to_string(block) + " :" + error.message);
            failure = "Error locking card: " + error.message;
        }
    }
    if (failure) return {sledError(), *failure};
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result Iso15693::writeIso15693(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndexStruct,
                               std::span<const std::uint8_t> data, bool isNdef, bool lock) {
    TavrixCardCommands commands(device);
    return writeIso15693(commands, cardIndexStruct, data, isNdef, lock);
}

Result Iso15693::writeIso15693(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                               std::span<const std::uint8_t> data, bool isNdef, bool lock) {
    const TVRFCardInfo& info = *cardIndexStruct.info;
    const std::size_t size = static_cast<std::size_t>(cardSize(info));
    if (data.empty()) return {sledError(), "No data to write"};
    if (const std::optional<int> locked = getIsCardLocked(device, cardIndexStruct)) {
        if (*locked == -1) return {sledError(), "Couldn't get card status"};
        return {sledError(), "Block " + std::to_string(*locked) + " is locked"};
    }
    Bytes image;
    if (isNdef) {
        image = generateHeader(true, static_cast<int>(size), lock);
        image.insert(image.end(), data.begin(), data.end());
        // Whole blocks: the library writes only those.
        if (info.blockSize > 0) image = VardaNdef::addPaddingBytes(image, info.blockSize);
    } else {
        if (data.size() > size) return {sledError(), "Data size is too big for this card"};
        image.assign(data.begin(), data.end());
        image.resize(size, 0x00);
    }
    if (image.size() > size) return {sledError(), "Data size is too big for this card"};
    // Raw data goes in one write; an NDEF message, behind its container, in
    // the order that leaves no cut message behind a tear.
    const std::vector<NdefWriteStep> steps =
        isNdef && info.blockSize > 0 ? ndefWriteSteps(image, kContainerSize, static_cast<std::size_t>(info.blockSize))
                                     : std::vector<NdefWriteStep>{{0, image}};
    for (const NdefWriteStep& step : steps) {
        LibError error;
        device.iso15693Write(cardIndexStruct.index, static_cast<int>(step.firstUnit), step.bytes, &error);
        if (error.code != 0) return {sledError(), error.message};
    }
    if (lock) {
        if (Result locked = lockCard(device, cardIndexStruct); locked.code != 0) return locked;
    }
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}
