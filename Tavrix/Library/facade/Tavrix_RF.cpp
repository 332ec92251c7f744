// The facade's RF side: the field, the card release with its removal poll,
// and the MIFARE and ISO 15693 card commands.
#include <chrono>

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVSleep.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/rf/RFWrapper.h"
#include "Tavrix/Library/rf/VardaRF.h"
#include "Tavrix/Library/rf/iso14443.h"
#include "Tavrix/Library/rf/iso15693.h"
#include "Tavrix/Library/rf/rf.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMaxAddress = 255;                 // block and page numbers travel in one byte
constexpr int kCardSilent = TVErrors::kTimeout;  // "Timeout expired": no answer from the card
constexpr int kAreaSize = 1024;                  // the most one ISO 15693 request serves
constexpr int kMaxStatusBlocks = 256;

bool fail(LibError* error, LibError made) {
    setLibError(error, std::move(made));
    return false;
}

bool failCode(LibError* error, int code) { return fail(error, TVUNIGlobals::emsrError(code)); }

bool failText(LibError* error, const char* text) {
    return fail(error, TVUNIGlobals::makeError(TVErrors::kInvalidParameter, "%s", text));
}

// While the facade is the RF session's delegate (until the sled component
// takes over in its field start), a detected card goes the same way.
class FacadeRFDelegate : public RFWrapperDelegate {
public:
    bool rfCardDetected(int index) override {
        Dispatch::Queue::main().async([index] {
            if (!RFWrapper::initCard(index)) return;
            Tavrix::sharedDevice().rfCardDetected(index, VardaRF::rfParseCard(index));
        });
        return true;
    }
};

}  // namespace

bool Tavrix::rfInit(int supportedCards, LibError* error) { return rfInit(supportedCards, 0, error); }

bool Tavrix::rfInit(int supportedCards, int fieldGain, LibError* error) {
    static const auto facadeDelegate = std::make_shared<FacadeRFDelegate>();
    RFWrapper::setDelegate(facadeDelegate);
    if (sledServes()) return VardaRF::shared()->rfInit(supportedCards, fieldGain, error);
    noDevice(error);
    return false;
}

bool Tavrix::rfClose(LibError* error) {
    if (sledServes()) return VardaRF::shared()->rfClose(error);
    noDevice(error);
    return false;
}

bool Tavrix::rfResumeCardDetection(int cardIndex, LibError* error) {
    return RFWrapper::resumeCardDetection(cardIndex, error);
}

bool Tavrix::rfRemoveCard(int cardIndex, LibError*) {
    if (resumeInProgress_.exchange(true)) return true;
    const std::uint64_t session = RFWrapper::session();
    // The card as it is held now: later passes compare with it.
    RFWrapper::HeldCard held = RFWrapper::heldCard(cardIndex);
    Dispatch::Queue::global().async([this, cardIndex, session, held = std::move(held)] {
        // The poll ends when the card has gone, and also when the sled leaves
        // or the field is closed or started again: the card is not held then
        // either.
        for (;;) {
            for (int i = 0; i < 5; ++i) tvSleep(100ms);
            if (varda_->connstate() != TVConnState::Connected || RFWrapper::session() != session) break;
            if (RFWrapper::resumeCardDetection(cardIndex, held, nullptr)) break;
        }
        Dispatch::Queue::main().async([this, cardIndex] { rfCardRemoved(cardIndex); });
        resumeInProgress_ = false;
    });
    return true;
}

bool Tavrix::mfAuthByKey(int cardIndex, char type, int address, const std::optional<Bytes>& key, LibError* error) {
    if (!key || key->size() != 6) return failText(error, "Key is invalid");
    if (type != 'A' && type != 'B') return failText(error, "Key type can be A or B");
    rf::RFCardLock lock;
    const int result = rf::mfAuth(cardIndex, type, address, *key);
    if (result != 0) return failCode(error, result);
    return true;
}

std::optional<Tavrix::Bytes> Tavrix::mfRead(int cardIndex, int address, int length, LibError* error) {
    if (address < 0 || address > kMaxAddress) {
        failText(error, "Address number is invalid");
        return std::nullopt;
    }
    if (length % 16 != 0) {
        failText(error, "Invalid length specified, it can only be mutiple of 16");
        return std::nullopt;
    }
    Bytes data;
    if (length <= 0) return data;
    rf::RFCardLock lock;
    // Addresses past the last one would wrap around in their byte: the read
    // stops there, as at a failing block.
    for (int at = address; static_cast<int>(data.size()) < length && at <= kMaxAddress; at += 4) {
        std::uint8_t block[16];
        const int result = rf::mfRead16(cardIndex, at, block);
        if (result != 0) {
            // A card that stops answering (a time-out) has left the field:
            // what it gave so far is a cut read, not its memory. A card that
            // refuses a block (past its memory) has given all it holds.
            if (data.empty() || result == kCardSilent) {
                failCode(error, result);
                return std::nullopt;
            }
            break;
        }
        data.insert(data.end(), block, block + 16);
    }
    return data;
}

int Tavrix::mfWrite(int cardIndex, int address, const std::optional<Bytes>& data, LibError* error) {
    if (!data) return failText(error, "Data block is invalid"), 0;
    if (address < 0 || address > kMaxAddress) return failText(error, "Address number is invalid"), 0;
    const int type = rf::rfCard(cardIndex).type;
    const std::size_t unit = type == rf::kCardMifareUltralight || type == rf::kCardMifareUltralightC ? 4 : 16;
    if (data->size() % unit != 0) return failText(error, "Data block is invalid"), 0;
    if (data->empty()) return 0;
    const std::size_t units = data->size() / unit;
    // A unit past the last address would be written to the wrapped address.
    if (static_cast<std::size_t>(address) + units - 1 > kMaxAddress)
        return failText(error, "Address number is invalid"), 0;
    rf::RFCardLock lock;
    for (std::size_t i = 0; i < units; ++i) {
        const auto piece = std::span<const std::uint8_t>(*data).subspan(i * unit, unit);
        const int at = address + static_cast<int>(i);
        const int result = unit == 4 ? rf::mfWrite4(cardIndex, at, piece) : rf::mfWrite16(cardIndex, at, piece);
        if (result != 0) return failCode(error, result), 0;
    }
    return static_cast<int>(data->size());
}

std::optional<Tavrix::Bytes> Tavrix::iso14GetATS(int cardIndex, LibError* error) {
    rf::RFCardLock lock;
    Bytes ats;
    const int result = rf::iso14GetATS(cardIndex, &ats);
    if (result < 0) {
        failCode(error, result);
        return std::nullopt;
    }
    return ats;
}

std::optional<Tavrix::Bytes> Tavrix::iso15693Read(int cardIndex, int startBlock, int length, LibError* error) {
    if (startBlock < 0 || startBlock > kMaxAddress) {
        failText(error, "Block number is invalid");
        return std::nullopt;
    }
    const int blockSize = rf::rfCard(cardIndex).blockSize;
    // A card of block size 0 holds no blocks to read.
    if (blockSize < 1 || length % blockSize != 0 || length > kAreaSize) {
        failText(error, "Invalid length specified, it can only be mutiple of block size");
        return std::nullopt;
    }
    rf::RFCardLock lock;
    int count = length / blockSize;
    Bytes data;
    const int result = rf::iso15Read(cardIndex, startBlock, &count, data);
    if (result != 0) {
        failCode(error, result);
        return std::nullopt;
    }
    return data;
}

int Tavrix::iso15693Write(int cardIndex, int startBlock, const std::optional<Bytes>& data, LibError* error) {
    if (!data) return failText(error, "Data block is invalid"), 0;
    if (startBlock < 0 || startBlock > kMaxAddress) return failText(error, "Block number is invalid"), 0;
    const int blockSize = rf::rfCard(cardIndex).blockSize;
    if (blockSize < 1 || data->size() % static_cast<std::size_t>(blockSize) != 0)
        return failText(error, "Data block is invalid"), 0;
    rf::RFCardLock lock;
    int count = static_cast<int>(data->size()) / blockSize;
    const int result = rf::iso15Write(cardIndex, startBlock, &count, *data);
    if (result != 0) return failCode(error, result), 0;
    return blockSize * count;
}

std::optional<Tavrix::Bytes> Tavrix::iso15693GetBlocksSecurityStatus(int cardIndex, int startBlock, int nBlocks,
                                                                     LibError* error) {
    if (startBlock < 0 || startBlock > kMaxAddress) {
        failText(error, "Block number is invalid");
        return std::nullopt;
    }
    if (nBlocks < 1 || nBlocks > kMaxStatusBlocks) {
        failCode(error, TVErrors::kInvalidParameter);
        return std::nullopt;
    }
    rf::RFCardLock lock;
    Bytes status;
    const int result = rf::iso15GetBlocksSecurityStatus(cardIndex, startBlock, nBlocks, status);
    if (result < 0) {
        failCode(error, result);
        return std::nullopt;
    }
    // A status for every block asked for, or none: a block without one
    // could pass for unlocked.
    if (status.size() < static_cast<std::size_t>(nBlocks)) {
        failCode(error, TVErrors::kTimeout);
        return std::nullopt;
    }
    status.resize(static_cast<std::size_t>(nBlocks));
    return status;
}

bool Tavrix::iso15693LockBlock(int cardIndex, int block, LibError* error) {
    if (block < 0 || block > kMaxAddress) return failText(error, "Block number is invalid");
    rf::RFCardLock lock;
    const int result = rf::iso15LockBlock(cardIndex, block);
    if (result < 0) return failCode(error, result);
    return true;
}
