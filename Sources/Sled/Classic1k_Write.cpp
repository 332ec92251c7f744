// MIFARE Classic 1K writing: NDEF formatting, the lock check, the block
// writes and locking.
#include <string>

#include "Sources/Common/PluginErrors.h"
#include "Sources/Nfc/VardaNdef.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/NdefWriteOrder.h"
#include "Tavrix/Library/facade/Tavrix.h"

namespace {

constexpr int kDataSectors = 15;
constexpr int kFormattedSectors = 15;

int sledError() { return PluginErrorsTable::Code(PluginErrors::kVardaOmniraError); }
Result ok() { return PluginErrorsTable::Value(PluginErrors::kNoError); }

int trailerOf(int sector) { return 4 * sector + 3; }

}  // namespace

Result Classic1k::writeConfigureNdefCard(Session& session, std::int32_t cardId, CardCommands& device, int address,
                                         std::span<const std::uint8_t> data) {
    if (Result auth = session.open(address); auth.code != 0) return auth;
    LibError error;
    device.mfWrite(cardId, address, Bytes(data.begin(), data.end()), &error);
    session.done(address, error.code == 0);
    if (error.code != 0) return {sledError(), "Writing error: " + error.message};
    return ok();
}

Result Classic1k::configureDataNdefCard(Session& session, CardCommands& device, std::int32_t cardId,
                                        std::span<const std::uint8_t> configData) {
    for (int sector = 1; sector <= kDataSectors; ++sector)
        if (writeConfigureNdefCard(session, cardId, device, trailerOf(sector), configData).code != 0)
            dprint("Error configure sector: " + std::to_string(sector));
    return ok();
}

Result Classic1k::configureNdefCard(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct) {
    const std::int32_t cardId = cardIndexStruct.index;
    const std::optional<std::vector<int>> sectors = checkClassic1kMad(cardId, device);
    if (sectors && sectors->size() == kFormattedSectors) return ok();
    // The data-sector trailers go first and the MAD last: a card torn
    // during formatting has no MAD yet, so the next write formats it again
    // (the sectors already formatted keep their trailers). Sector 0 is
    // authenticated once for its three blocks, its trailer last.
    Session session(device, cardId, kTransportKey, 'A');
    configureDataNdefCard(session, device, cardId, kNdefTrailerFormatted);
    const std::span<const std::uint8_t> mad(kMad);
    for (const auto& [block, bytes] : {std::pair{1, mad.subspan(0, 16)}, std::pair{2, mad.subspan(16, 16)},
                                       std::pair{3, std::span<const std::uint8_t>(kMadTrailerFormatted)}}) {
        if (Result step = writeConfigureNdefCard(session, cardId, device, block, bytes); step.code != 0)
            dprint(step.text);
    }
    return ok();
}

Result Classic1k::writeClassic1kData(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                                     std::span<const std::uint8_t> data, std::span<const std::uint8_t> key,
                                     bool isNdef) {
    const std::int32_t cardId = cardIndexStruct.index;
    for (int sector = 1; sector <= kDataSectors; ++sector) {
        if (Result auth = authenticateCard(kNfcForumPublicKey, cardId, trailerOf(sector), device, 'A'); auth.code != 0)
            return auth;
        LibError error;
        const std::optional<Bytes> trailer = device.mfRead(cardId, trailerOf(sector), 16, &error);
        if (!trailer || trailer->size() != 16)
            return {sledError(), "Error getting status of sector " + std::to_string(sector) + ": " + error.message};
        if ((*trailer)[9] == kLockedGpb) return {sledError(), "Sector " + std::to_string(sector) + " is locked"};
    }
    // Raw data goes block after block; an NDEF message in the order that
    // leaves no cut message behind a tear. A write that has placed all its
    // data is complete: the block after the last is not touched.
    // Each sector is authenticated once for the blocks written in it in a
    // row (the message's length goes back to sector 1 at the end).
    const std::vector<int> blocks = dataBlocks();
    Session session(device, cardId, key, 'A');
    const std::vector<NdefWriteStep> steps =
        isNdef ? ndefWriteSteps(data, 0, 16) : std::vector<NdefWriteStep>{{0, Bytes(data.begin(), data.end())}};
    for (const NdefWriteStep& step : steps) {
        for (std::size_t offset = 0; offset < step.bytes.size(); offset += 16) {
            const int block = blocks[step.firstUnit + offset / 16];
            if (Result auth = session.open(block); auth.code != 0) return auth;
            LibError error;
            device.mfWrite(cardId, block,
                           Bytes(step.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                 step.bytes.begin() + static_cast<std::ptrdiff_t>(offset + 16)),
                           &error);
            session.done(block, error.code == 0);
            if (error.code != 0) return {sledError(), error.message};
        }
    }
    return ok();
}

Result Classic1k::lockCard(CardCommands& device, std::int32_t cardId) {
    if (Result auth = authenticateCard(kTransportKey, cardId, 3, device, 'B'); auth.code != 0) return auth;
    // Every sector is tried; the first one that could not be locked is the
    // answer (the data stays written).
    std::optional<Result> failed;
    LibError error;
    device.mfWrite(cardId, 3, Bytes(kMadTrailerLocked.begin(), kMadTrailerLocked.end()), &error);
    if (error.code != 0) failed = Result{sledError(), "Error locking MAD sector: " + error.message};
    for (int sector = 1; sector <= kDataSectors; ++sector) {
        const std::string prefix = "Error locking data sector " + std::to_string(sector) + ": ";
        LibError sectorError;
        bool locked = device.mfAuthByKey(cardId, 'B', trailerOf(sector),
                                         Bytes(kTransportKey.begin(), kTransportKey.end()), &sectorError);
        if (locked) {
            device.mfWrite(cardId, trailerOf(sector), Bytes(kNdefTrailerLocked.begin(), kNdefTrailerLocked.end()),
                           &sectorError);
            locked = sectorError.code == 0;
        }
        if (!locked) {
            dprint(prefix + sectorError.message);
            if (!failed) failed = Result{sledError(), prefix + sectorError.message};
        }
    }
    return failed ? *failed : ok();
}

Result Classic1k::writeClassic1k(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndexStruct,
                                 std::span<const std::uint8_t> data, bool isNdef, bool lock) {
    TavrixCardCommands commands(device);
    return writeClassic1k(commands, cardIndexStruct, data, isNdef, lock);
}

Result Classic1k::writeClassic1k(CardCommands& device, const RfidCardIndexStruct& cardIndexStruct,
                                 std::span<const std::uint8_t> data, bool isNdef, bool lock) {
    if (data.empty()) return {sledError(), "No data to write"};
    configureNdefCard(device, cardIndexStruct);
    Bytes image;
    if (isNdef) {
        image = VardaNdef::addPaddingBytes(data, 16);
    } else {
        if (data.size() > kCapacity) return {sledError(), "Data size is too big for this card"};
        image.assign(data.begin(), data.end());
        image.resize(kCapacity, 0x00);
    }
    if (image.size() > kCapacity) return {sledError(), "Data size is too big for this card"};
    if (Result written = writeClassic1kData(device, cardIndexStruct, image, kNfcForumPublicKey, isNdef);
        written.code != 0)
        return written;
    if (lock) return lockCard(device, cardIndexStruct.index);
    return ok();
}
