#include "Sources/Sled/Ultralight.h"

#include "Sources/Common/PluginErrors.h"
#include "Sources/Nfc/VardaNdef.h"
#include "Sources/Sled/NdefWriteOrder.h"
#include "Sources/Sled/RawDataItem.h"
#include "Tavrix/Library/facade/Tavrix.h"

namespace {

using Bytes = Ultralight::Bytes;

constexpr std::uint8_t kMagic = 0xE1;
constexpr std::uint8_t kReadOnly = 0x0F;
constexpr int kDefaultArea = 48;
constexpr int kFirstDataPage = 4;
constexpr int kContainerPage = 3;
// The container of a card this system formats: version 1.0, a data area of
// 48 bytes (pages 4 to 15, 6 x 8), read and write access.
constexpr std::uint8_t kNewContainer[] = {kMagic, 0x10, 0x06, 0x00};

// Type 2 chips whose dynamic lock bytes do not follow the data area: the
// container's data-area size, the lock page, the pages one lock bit covers.
struct DynamicLock {
    int size;
    int page;
    int pagesPerBit;
};
constexpr DynamicLock kDynamicLocks[] = {
    {144, 40, 2},    // NTAG213
    {496, 130, 16},  // NTAG215
    {872, 226, 16},  // NTAG216
};

// The library's error of a card that did not answer ("Timeout expired").
constexpr int kCardSilent = -6;

int sledError() { return PluginErrorsTable::Code(PluginErrors::kVardaOmniraError); }

}  // namespace

std::optional<Bytes> Ultralight::getHeader(std::int32_t cardId, CardCommands& device, NumberPtr& numberPtr,
                                           std::optional<Bytes>* read, LibError* failed) {
    LibError error;
    const std::optional<Bytes> page = device.mfRead(cardId, kContainerPage, 16, &error);
    if (read) *read = page;
    if (!page && failed) *failed = error;
    if (!page || page->size() < 4 || (*page)[0] != kMagic || (*page)[3] > kReadOnly || (*page)[2] == 0)
        return std::nullopt;
    numberPtr.number = (*page)[2] * 8;
    return Bytes(page->begin(), page->begin() + 4);
}

std::optional<PayloadItem> Ultralight::processUltralight(std::int32_t cardId, const std::shared_ptr<Tavrix>& _device) {
    if (!_device) return std::nullopt;
    TavrixCardCommands commands(_device);
    return processUltralight(cardId, commands);
}

std::optional<PayloadItem> Ultralight::processUltralight(std::int32_t cardId, CardCommands& device) {
    NumberPtr size;
    const int length = getHeader(cardId, device, size) ? size.number : kDefaultArea;
    const std::optional<Bytes> data = readCard(cardId, device, kFirstDataPage, length);
    if (!data) return std::nullopt;
    const auto records = VardaNdef::getReturnNfcCardValuesFromRawData(*data);
    if (records && !records->empty()) return *records;
    return rawDataItem(*data);
}

std::optional<Bytes> Ultralight::readCard(std::int32_t cardId, CardCommands& device, std::int32_t address,
                                          std::int32_t length) {
    // 16 bytes at a time, stopping once the TLV walk has ended in the bytes
    // read with NDEF records: what follows cannot change them. Without
    // records the whole area is read, as the raw-data item holds all of it.
    // A length that is not a multiple of 16 ends with a 16-byte read whose
    // last bytes complete it. As in one read of the whole area, a card that
    // refuses a read after the first has given all it holds, and one that
    // stops answering has left the field: nothing is read.
    const std::int32_t rest = length % 16;
    Bytes data;
    for (std::int32_t at = 0; at < length - rest; at += 16) {
        LibError error;
        const std::optional<Bytes> chunk = device.mfRead(cardId, address + at / 4, 16, &error);
        if (!chunk || chunk->size() != 16) {
            if (at == 0 || error.code == kCardSilent) return std::nullopt;
            break;
        }
        data.insert(data.end(), chunk->begin(), chunk->end());
        if (at + 16 < length && VardaNdef::tlvWalkEnds(data)) {
            const auto records = VardaNdef::getReturnNfcCardValuesFromRawData(data);
            if (records && !records->empty()) return data;
        }
    }
    if (rest == 0) return data;
    LibError error;
    const std::optional<Bytes> tail = device.mfRead(cardId, address + (length - 16) / 4, 16, &error);
    if (!tail || tail->size() < static_cast<std::size_t>(rest)) return std::nullopt;
    data.insert(data.end(), tail->end() - rest, tail->end());
    return data;
}

std::optional<Bytes> Ultralight::generateHeader(CardCommands& device, std::int32_t cardId, bool isNdef,
                                                LibError& failed) {
    NumberPtr size;
    std::optional<Bytes> page;
    if (std::optional<Bytes> header = getHeader(cardId, device, size, &page, &failed)) return *header;
    // A card that did not answer has no container to judge: nothing is written.
    if (!page) return std::nullopt;
    // A container of size 0 (cards formatted that way exist) that says
    // read-only is kept as it is, so the write sees the lock.
    if (page->size() >= 4 && (*page)[0] == kMagic && (*page)[3] == kReadOnly)
        return Bytes(page->begin(), page->begin() + 4);
    if (isNdef) return Bytes(std::begin(kNewContainer), std::end(kNewContainer));
    return Bytes{0x00, 0x00, 0x00, 0x00};
}

std::pair<int, Bytes> Ultralight::getLockingBytes(int size) {
    for (const DynamicLock& chip : kDynamicLocks) {
        if (chip.size != size) continue;
        // Enough lock bits for every page of the area from page 16 on, in the
        // chip's three bytes; the page's fourth byte is reserved.
        const int pages = size / 4 - 12;
        const int bits = (pages + chip.pagesPerBit - 1) / chip.pagesPerBit;
        Bytes lock(4, 0x00);
        for (int b = 0; b < bits; ++b) lock[static_cast<std::size_t>(b / 8)] |= static_cast<std::uint8_t>(1 << (b % 8));
        return {chip.page, lock};
    }
    const int d = size - kDefaultArea;
    const int b = d / 8;
    Bytes lock(static_cast<std::size_t>(d / 64), 0xFF);
    if (b % 8 > 0) lock.push_back(static_cast<std::uint8_t>((1 << (b % 8)) - 1));
    return {kFirstDataPage + size / 4, lock};
}

Result Ultralight::lockCard(CardCommands& device, std::int32_t cardId, int size) {
    auto write = [&](int page, const Bytes& bytes) {
        LibError error;
        device.mfWrite(cardId, page, bytes, &error);
        if (error.code == 0) return std::optional<Result>{};
        return std::optional<Result>{Result{sledError(), "Couldn't lock the static bits: " + error.message}};
    };
    // Only the access byte's bits are set: the page is one-time programmable.
    if (auto failed = write(kContainerPage, {0x00, 0x00, 0x00, 0x0F})) return *failed;
    if (auto failed = write(2, {0x00, 0x00, 0xFF, 0xFF})) return *failed;
    if (size > kDefaultArea) {
        auto [page, bytes] = getLockingBytes(size);
        if (bytes.size() % 4 != 0) bytes = VardaNdef::addPaddingBytes(bytes, 4);
        if (auto failed = write(page, bytes)) return *failed;
    }
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result Ultralight::writeUltralight(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndexStruct,
                                   std::span<const std::uint8_t> data, bool isNdef, bool lock) {
    TavrixCardCommands commands(device);
    return writeUltralight(commands, cardIndexStruct, data, isNdef, lock);
}

Result Ultralight::writeUltralight(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                                   std::span<const std::uint8_t> data, bool isNdef, bool lock) {
    const std::int32_t cardId = cardIndexStruct.index;
    if (data.empty()) return {sledError(), "No data to write"};
    LibError readError;
    std::optional<Bytes> header = generateHeader(device, cardId, isNdef, readError);
    if (!header) return {sledError(), readError.message};
    Bytes image = std::move(*header);
    if (image[3] >= kReadOnly) return {sledError(), "Card is locked"};
    const int area = image[2] == 0 ? kDefaultArea : image[2] * 8;
    const std::size_t capacity = static_cast<std::size_t>(area) + 4;
    image.insert(image.end(), data.begin(), data.end());
    if (isNdef) {
        image = VardaNdef::addPaddingBytes(image, 4);
    } else {
        if (image.size() > capacity) return {sledError(), "Data size is too big for this card"};
        image.resize(capacity, 0x00);
    }
    if (image.size() > capacity) return {sledError(), "Data size is too big for this card"};
    // Raw data goes in one write; an NDEF message in the order that leaves
    // no cut message behind a tear (the TLV follows the 4 container bytes).
    const std::vector<NdefWriteStep> steps =
        isNdef ? ndefWriteSteps(image, 4, 4) : std::vector<NdefWriteStep>{{0, image}};
    for (const NdefWriteStep& step : steps) {
        LibError error;
        device.mfWrite(cardId, kContainerPage + static_cast<int>(step.firstUnit), step.bytes, &error);
        if (error.code != 0) return {sledError(), error.message};
    }
    if (lock) {
        if (Result locked = lockCard(device, cardId, area); locked.code != 0) return locked;
    }
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}
