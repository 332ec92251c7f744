/*
 * Answers ISO 15693 request frames from one flat byte array, with a lock flag beside it for each
 * block. exchange() first settles whether the frame is for this card, then checks parameter
 * length, block number and lock in that order, and changes memory or locks after the last check. A
 * frame under two bytes or one addressed to another UID gets silence, while other refusals are
 * error answers. Nothing here clears a lock, so a locked block stays readable.
 */
#include "Simulator/Sled/Iso15693Card.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t kAddressFlag = 0x20;
constexpr std::uint8_t kOptionFlag = 0x40;

// Error codes of the standard.
constexpr std::uint8_t kNotSupported = 0x01;
constexpr std::uint8_t kNotRecognized = 0x02;
constexpr std::uint8_t kUnknownError = 0x0F;
constexpr std::uint8_t kBlockNotAvailable = 0x10;
constexpr std::uint8_t kBlockAlreadyLocked = 0x11;
constexpr std::uint8_t kBlockLocked = 0x12;

constexpr std::uint8_t kIcReference = 0x01;

}  // namespace

// Both sizes are clamped so that they fit the protocol: a block number is one byte (256 blocks)
// and the size field has five bits (32 bytes). memory_ and locked_ are sized from the clamped
// members, which must therefore stay declared before them.
Iso15693Card::Iso15693Card(CardBytes uid, int blockSize, int blockCount)
    : SimCard(std::move(uid)),
      blockSize_(std::clamp(blockSize, 1, 32)),
      blockCount_(std::clamp(blockCount, 1, 256)),
      memory_(static_cast<std::size_t>(blockSize_ * blockCount_), 0x00),
      locked_(static_cast<std::size_t>(blockCount_), false) {}

CardReply Iso15693Card::exchange(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) return CardReply::none();
    const std::uint8_t flags = frame[0];
    const std::uint8_t command = frame[1];
    std::size_t at = 2;
    if (flags & kAddressFlag) {
        // A request for another card is not this card's to answer.
        if (frame.size() < at + uid().size() || !std::equal(uid().begin(), uid().end(), frame.begin() + 2))
            return CardReply::none();
        at += uid().size();
    }
    const auto params = frame.subspan(at);
    const std::size_t size = static_cast<std::size_t>(blockSize_);
    // The length test comes first, so params[0] is not read from an empty span.
    auto blockOk = [&](std::size_t need) { return params.size() >= need && params[0] < blockCount_; };
    switch (command) {
    case 0x20: {  // read single block
        if (params.size() != 1) return error(kNotRecognized);
        if (!blockOk(1)) return error(kBlockNotAvailable);
        CardBytes out{0x00};
        if (flags & kOptionFlag) out.push_back(locked_[params[0]] ? 0x01 : 0x00);
        // Blocks lie end to end: with 4-byte blocks, block 5 starts at byte 20.
        const auto from = memory_.begin() + static_cast<std::ptrdiff_t>(params[0] * size);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(size));
        return CardReply::bytes(std::move(out));
    }
    case 0x21: {  // write single block
        if (params.size() != 1 + size) return error(kNotRecognized);
        if (!blockOk(1)) return error(kBlockNotAvailable);
        if (locked_[params[0]]) return error(kBlockLocked);
        std::copy(params.begin() + 1, params.end(), memory_.begin() + static_cast<std::ptrdiff_t>(params[0] * size));
        return CardReply::bytes({0x00});
    }
    case 0x22:  // lock block
        if (params.size() != 1) return error(kNotRecognized);
        if (!blockOk(1)) return error(kBlockNotAvailable);
        if (locked_[params[0]]) return error(kBlockAlreadyLocked);
        locked_[params[0]] = true;
        return CardReply::bytes({0x00});
    case 0x2B: {  // get system information: DSFID, AFI, memory size, IC reference
        if (!params.empty()) return error(kNotRecognized);
        // 0F sets four information flags, one for each field appended after the UID: DSFID, AFI,
        // memory size, IC reference.
        CardBytes out{0x00, 0x0F};
        out.insert(out.end(), uid().begin(), uid().end());
        out.push_back(dsfid());
        out.push_back(0x00);  // AFI
        // Count and size are sent minus one, so 64 blocks of 4 bytes give 3F 03, and 256 blocks
        // still fit the byte.
        out.push_back(static_cast<std::uint8_t>(blockCount_ - 1));
        out.push_back(static_cast<std::uint8_t>((blockSize_ - 1) & 0x1F));
        out.push_back(kIcReference);
        return CardReply::bytes(std::move(out));
    }
    case 0x2C: {  // get multiple block security status
        if (params.size() != 2) return error(kNotRecognized);
        const int first = params[0];
        // The count also travels minus one. With 64 blocks, 3C 03 asks for blocks 60 to 63 and
        // passes; 3C 04 would end at 65 and is refused.
        const int count = params[1] + 1;
        if (first + count > blockCount_) return error(kBlockNotAvailable);
        CardBytes out{0x00};
        for (int b = first; b < first + count; ++b) out.push_back(locked_[static_cast<std::size_t>(b)] ? 0x01 : 0x00);
        return CardReply::bytes(std::move(out));
    }
    // Codes from A0 up are the standard's custom and proprietary commands, told apart here from
    // unsupported standard ones.
    default: return command >= 0xA0 ? error(kUnknownError) : error(kNotSupported);
    }
}

}  // namespace sim
