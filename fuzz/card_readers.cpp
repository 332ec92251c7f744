// Card memory into the sled's card readers: MIFARE Classic 1K (MAD, NDEF
// sectors, raw data), Type 2 (container, data area, NDEF TLVs) and Type 5
// (container, NDEF TLVs), each reading a card whose memory is the input.
// First byte: the reader (and, for Type 5, the block size); the rest is the
// memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sources/Sled/CardCommands.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/Iso15693.h"
#include "Sources/Sled/Ultralight.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A card that answers from its memory: MIFARE blocks of 16 bytes behind key
// A of their trailer, Type 2 pages read 16 bytes at a time with roll-over,
// ISO 15693 blocks.
struct MemoryCard : CardCommands {
    Bytes memory;
    int blockSize = 4;
    bool classic = false;

    bool mfAuthByKey(int, char, int address, const std::optional<Bytes>& key, LibError* error) override {
        const std::size_t trailer = static_cast<std::size_t>(address / 4 * 4 + 3) * 16;
        if (!key || trailer + 6 > memory.size() ||
            !std::equal(key->begin(), key->end(), memory.begin() + static_cast<std::ptrdiff_t>(trailer))) {
            setLibError(error, {-6, "", "Timeout expired", std::nullopt});
            return false;
        }
        return true;
    }
    std::optional<Bytes> mfRead(int, int address, int length, LibError* error) override {
        if (address < 0 || address > 255 || length % 16 != 0) return std::nullopt;
        Bytes out;
        const std::size_t unit = classic ? 16 : 4;
        for (int at = address; static_cast<int>(out.size()) < length; at += 4) {
            const std::size_t from = static_cast<std::size_t>(at) * unit;
            if (memory.empty() || from >= memory.size() || at > 255) {
                if (out.empty()) setLibError(error, {-1, "", "General error / Unknown error", std::nullopt});
                return out.empty() ? std::nullopt : std::optional<Bytes>(out);
            }
            for (std::size_t i = 0; i < 16; ++i) out.push_back(memory[(from + i) % memory.size()]);
        }
        return out;
    }
    int mfWrite(int, int, const std::optional<Bytes>&, LibError*) override { return 0; }
    std::optional<Bytes> iso15693Read(int, int startBlock, int length, LibError*) override {
        if (blockSize < 1 || length % blockSize != 0 || length > 1024 || length < 1) return std::nullopt;
        const std::size_t from = static_cast<std::size_t>(startBlock * blockSize);
        if (from + static_cast<std::size_t>(length) > memory.size()) return std::nullopt;
        return Bytes(memory.begin() + static_cast<std::ptrdiff_t>(from),
                     memory.begin() + static_cast<std::ptrdiff_t>(from) + length);
    }
    int iso15693Write(int, int, const std::optional<Bytes>&, LibError*) override { return 0; }
    std::optional<Bytes> iso15693GetBlocksSecurityStatus(int, int, int, LibError*) override { return std::nullopt; }
    bool iso15693LockBlock(int, int, LibError*) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int reader = data[0] % 3;
    MemoryCard card;
    card.memory.assign(data + 1, data + size);
    switch (reader) {
    case 0:
        card.classic = true;
        card.memory.resize(1024, 0x00);
        Classic1k::processMifare1k(0, card);
        break;
    case 1:
        card.memory.resize(std::min<std::size_t>(card.memory.size(), 1024));
        Ultralight::processUltralight(0, card);
        break;
    default: {
        card.blockSize = (data[0] >> 2) % 33;
        TVRFCardInfo info;
        info.blockSize = card.blockSize;
        info.nBlocks = card.blockSize > 0 ? static_cast<int>(card.memory.size()) / card.blockSize : 300;
        Iso15693::processIso15693(0, card, info);
        break;
    }
    }
    return 0;
}
