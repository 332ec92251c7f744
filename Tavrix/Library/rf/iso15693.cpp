#include "Tavrix/Library/rf/iso15693.h"

#include <algorithm>

#include "Tavrix/Library/rf/rf.h"

namespace rf {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kFlagsAddressed = 0x22;
constexpr std::uint8_t kFlagsOption = 0x62;
constexpr std::uint8_t kResponseError = 0x01;

constexpr std::uint8_t kReadSingleBlock = 0x20;
constexpr std::uint8_t kWriteSingleBlock = 0x21;
constexpr std::uint8_t kLockBlock = 0x22;
constexpr std::uint8_t kGetSystemInformation = 0x2B;
constexpr std::uint8_t kGetSecurityStatus = 0x2C;

constexpr int kLastBlock = 255;  // block numbers travel in one byte
// The most block statuses one answer may carry: with its flags byte and CRC
// they fill the 262-byte frame of the RC663 firmware, 4 header bytes
// included, to the last byte.
constexpr int kMaxStatusBlocks = 255;
constexpr int kCardError = TVErrors::kCommandFailed;

Bytes request(std::uint8_t flags, std::uint8_t command, const Card& card) {
    Bytes frame(2 + static_cast<std::size_t>(card.uidLen));
    frame[0] = flags;
    frame[1] = command;
    std::copy_n(card.uid.begin(), card.uidLen, frame.begin() + 2);
    return frame;
}

// An exchange whose answer holds at least the flags byte and no error flag.
int exchange(const Card& card, const Bytes& frame, Bytes& answer, bool transmit = false) {
    const int result =
        transmit ? rfCardTransmit(card.protocol, frame, answer) : rfCardTransceive(card.protocol, frame, answer);
    if (result != 0) return result;
    if (!answer.empty() && (answer[0] & kResponseError)) return kCardError;
    return 0;
}

// One block; the answer must hold the whole block.
int readBlock(const Card& card, int block, Bytes& out) {
    if (block > kLastBlock || card.blockSize < 1) return TVErrors::kInvalidParameter;
    Bytes frame = request(kFlagsAddressed, kReadSingleBlock, card);
    frame.push_back(static_cast<std::uint8_t>(block));
    Bytes answer;
    const int result = exchange(card, frame, answer);
    if (result != 0) return result;
    if (answer.size() < 2 || answer.size() - 1 < static_cast<std::size_t>(card.blockSize)) return TVErrors::kTimeout;
    out.insert(out.end(), answer.begin() + 1, answer.begin() + 1 + card.blockSize);
    return 0;
}

}  // namespace

bool iso15InitCard(int index) {
    const Card card = rfCard(index);
    const int n = card.uidLen;
    if (n >= 3 && card.uid[static_cast<std::size_t>(n - 2)] == 0x16 &&
        (card.uid[static_cast<std::size_t>(n - 3)] & 0x7C) == 0x20) {
        rfUpdateCard(index, [](Card& c) {
            c.afi = 0;
            c.dsfid = 0;
            c.blockSize = 0;
            c.nBlocks = 0;
        });
        return true;
    }
    return iso15GetSystemInformation(index) == 0;
}

int iso15GetSystemInformation(int index) {
    const Card card = rfCard(index);
    Bytes answer;
    const int result = exchange(card, request(kFlagsAddressed, kGetSystemInformation, card), answer);
    if (result != 0) return result;
    if (answer.size() < 2) return TVErrors::kTimeout;
    const std::uint8_t flags = answer[1];
    std::size_t at = 10;
    // Each field the flags announce must lie in the answer.
    auto next = [&](std::uint8_t& value) {
        if (at >= answer.size()) return false;
        value = answer[at++];
        return true;
    };
    std::uint8_t dsfid = 0, afi = 0, blocks = 0, size = 0;
    if ((flags & 0x01) && !next(dsfid)) return TVErrors::kTimeout;
    if ((flags & 0x02) && !next(afi)) return TVErrors::kTimeout;
    int nBlocks = 0;
    int blockSize = 4;
    if (flags & 0x04) {
        if (!next(blocks) || !next(size)) return TVErrors::kTimeout;
        nBlocks = blocks + 1;
        blockSize = (size & 0x1F) + 1;
    }
    rfUpdateCard(index, [&](Card& c) {
        c.dsfid = dsfid;
        c.afi = afi;
        c.nBlocks = nBlocks;
        c.blockSize = blockSize;
    });
    return 0;
}

int iso15Read(int index, int firstBlock, int* count, Bytes& out) {
    const int n = count ? *count : 0;
    if (count) *count = 0;
    if (n < 1) return TVErrors::kCommandFailed;
    const Card card = rfCard(index);
    int block = firstBlock;
    int read = 0;
    int result = 0;
    // As many attempts as blocks; a failed block is asked for again.
    for (int attempt = 0; attempt < n && read < n; ++attempt) {
        result = readBlock(card, block, out);
        if (result == 0) {
            ++read;
            ++block;
        }
    }
    if (count) *count = read;
    if (read < n) return result != 0 ? result : TVErrors::kTimeout;
    return 0;
}

int iso15Write(int index, int firstBlock, int* count, std::span<const std::uint8_t> data) {
    const int n = count ? *count : 0;
    if (count) *count = 0;
    Card card = rfCard(index);
    if (card.blockSize < 1) return TVErrors::kInvalidParameter;
    const std::size_t size = static_cast<std::size_t>(card.blockSize);
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const int block = firstBlock + i;
        if (block > kLastBlock || (static_cast<std::size_t>(i) + 1) * size > data.size())
            return TVErrors::kInvalidParameter;
        const auto blockData = data.subspan(static_cast<std::size_t>(i) * size, size);
        auto frameFor = [&](std::uint8_t flags) {
            Bytes frame = request(flags, kWriteSingleBlock, card);
            frame.push_back(static_cast<std::uint8_t>(block));
            frame.insert(frame.end(), blockData.begin(), blockData.end());
            return frame;
        };
        Bytes answer;
        bool done = false;
        if (card.iso15WriteMode == 0) {
            if (exchange(card, frameFor(kFlagsAddressed), answer) == 0) {
                done = true;
            } else {
                // The tag may need the option flag: every later write to this
                // card goes with it.
                rfUpdateCard(index, [](Card& c) { c.iso15WriteMode = 1; });
                card.iso15WriteMode = 1;
            }
        }
        if (!done) {
            if (exchange(card, frameFor(kFlagsOption), answer, true) != 0) {
                // No clean answer: the block counts as written only when it
                // reads back as written, all of it.
                Bytes back;
                int one = 1;
                const int result = iso15Read(index, block, &one, back);
                if (result != 0) {
                    if (count) *count = written;
                    return result;
                }
                if (!std::equal(blockData.begin(), blockData.end(), back.begin(), back.end())) {
                    if (count) *count = written;
                    return TVErrors::kCommandFailed;
                }
            }
        }
        ++written;
        if (count) *count = written;
    }
    return 0;
}

int iso15LockBlock(int index, int block) {
    const Card card = rfCard(index);
    Bytes frame = request(kFlagsAddressed, kLockBlock, card);
    frame.push_back(static_cast<std::uint8_t>(block));
    Bytes answer;
    return exchange(card, frame, answer);
}

int iso15GetBlocksSecurityStatus(int index, int firstBlock, int count, Bytes& out) {
    out.clear();
    if (count < 1) return 0;
    if (firstBlock < 0 || firstBlock + count - 1 > kLastBlock) return TVErrors::kInvalidParameter;
    const Card card = rfCard(index);
    // Requests of at most kMaxStatusBlocks, in pieces of equal size: a card
    // of up to that many blocks is asked in one request.
    const int pieces = (count + kMaxStatusBlocks - 1) / kMaxStatusBlocks;
    const int piece = (count + pieces - 1) / pieces;
    for (int at = 0; at < count; at += piece) {
        const int n = std::min(piece, count - at);
        Bytes frame = request(kFlagsAddressed, kGetSecurityStatus, card);
        frame.push_back(static_cast<std::uint8_t>(firstBlock + at));
        frame.push_back(static_cast<std::uint8_t>(n - 1));
        Bytes answer;
        const int result = exchange(card, frame, answer);
        if (result != 0) return result;
        // Only the status bytes asked for: what follows them (the reader may
        // pass the card's CRC on) is no block's.
        if (answer.size() < 2 || answer.size() - 1 < static_cast<std::size_t>(n)) return TVErrors::kTimeout;
        out.insert(out.end(), answer.begin() + 1, answer.begin() + 1 + n);
    }
    return static_cast<int>(out.size());
}

}  // namespace rf
