// MIFARE Classic 1K reading: the MAD check, the NDEF sectors, the raw read.
#include "Sources/Sled/Classic1k.h"

#include "Sources/Common/PluginErrors.h"
#include "Sources/Nfc/VardaNdef.h"
#include "Sources/Sled/RawDataItem.h"
#include "Tavrix/Library/facade/Tavrix.h"

namespace {

constexpr int kSectors = 16;
constexpr int kNdefAid0 = 0x03;
constexpr int kNdefAid1 = 0xE1;

}  // namespace

std::vector<int> Classic1k::dataBlocks() {
    std::vector<int> blocks;
    for (int sector = 1; sector < kSectors; ++sector)
        for (int b = 0; b < 3; ++b) blocks.push_back(4 * sector + b);
    return blocks;
}

Result Classic1k::authenticateCard(std::span<const std::uint8_t> key, std::int32_t cardId, int address,
                                   CardCommands& device, char keyType) {
    LibError error;
    if (!device.mfAuthByKey(cardId, keyType, address, Bytes(key.begin(), key.end()), &error))
        return {PluginErrorsTable::Code(PluginErrors::kVardaOmniraError), "Authentication error: " + error.message};
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result Classic1k::Session::open(int block) {
    const int sector = block / 4;
    if (sector_ == sector) return PluginErrorsTable::Value(PluginErrors::kNoError);
    if (refused_ && refused_->first == sector) return refused_->second;
    sector_.reset();
    Result auth = authenticateCard(key_, cardId_, block, device_, keyType_);
    if (auth.code == 0) sector_ = sector;
    else refused_ = {sector, auth};
    return auth;
}

void Classic1k::Session::done(int block, bool ok) {
    if (!ok || block % 4 == 3) sector_.reset();
}

std::optional<std::vector<int>> Classic1k::checkClassic1kMad(std::int32_t card_id, CardCommands& device) {
    Bytes mad;
    Session session(device, card_id, kMadPublicKey, 'A');
    for (int block : {1, 2}) {
        if (session.open(block).code != 0) return std::nullopt;
        LibError error;
        const std::optional<Bytes> read = device.mfRead(card_id, block, 16, &error);
        if (!read || read->size() != 16) return std::nullopt;
        mad.insert(mad.end(), read->begin(), read->end());
    }
    std::vector<int> sectors;
    for (int n = 1; n < kSectors; ++n)
        if (mad[static_cast<std::size_t>(2 * n)] == kNdefAid0 && mad[static_cast<std::size_t>(2 * n + 1)] == kNdefAid1)
            sectors.push_back(n);
    return sectors;
}

std::optional<Classic1k::Bytes> Classic1k::readCard(std::int32_t card_id, CardCommands& device,
                                                    std::span<const std::uint8_t> key,
                                                    const std::vector<int>& sectors) {
    Bytes data;
    for (int sector : sectors) {
        if (authenticateCard(key, card_id, 4 * sector, device, 'A').code != 0) return std::nullopt;
        for (int b = 0; b < 3; ++b) {
            LibError error;
            const std::optional<Bytes> block = device.mfRead(card_id, 4 * sector + b, 16, &error);
            if (!block || block->size() != 16) {
                dprint("Read card: " + error.message);
                return std::nullopt;
            }
            data.insert(data.end(), block->begin(), block->end());
        }
    }
    return data;
}

std::optional<Classic1k::Bytes> Classic1k::getRawData(std::int32_t card_id, CardCommands& device) {
    std::vector<int> all;
    for (int sector = 1; sector < kSectors; ++sector) all.push_back(sector);
    return readCard(card_id, device, kTransportKey, all);
}

std::optional<PayloadItem> Classic1k::processMifare1k(std::int32_t card_id, const std::shared_ptr<Tavrix>& _device) {
    if (!_device) return std::nullopt;
    TavrixCardCommands commands(_device);
    return processMifare1k(card_id, commands);
}

std::optional<PayloadItem> Classic1k::processMifare1k(std::int32_t card_id, CardCommands& device) {
    if (const std::optional<std::vector<int>> sectors = checkClassic1kMad(card_id, device)) {
        if (const std::optional<Bytes> ndef = readCard(card_id, device, kNfcForumPublicKey, *sectors)) {
            const auto records = VardaNdef::getReturnNfcCardValuesFromRawData(*ndef);
            if (!records) return std::nullopt;
            if (records->empty()) return rawDataItem(*ndef);
            return *records;
        }
    }
    const std::optional<Bytes> raw = getRawData(card_id, device);
    if (!raw) return std::nullopt;
    return rawDataItem(*raw);
}
