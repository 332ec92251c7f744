/*
 * Answers raw frames for two card types from their memory. FelicaCard checks length, command and
 * ID in turn, then walks the service list and the block list, wrapping each reply through
 * answer(); StSriCard replies with bare bytes. Frames that fail the basic checks get silence,
 * while an unsupported service or block number gets an error reply.
 */
#include "Simulator/Sled/FelicaCard.h"

#include <algorithm>

namespace sim {

FelicaCard::FelicaCard(CardBytes idm) : SimCard(std::move(idm)), memory_(kBlocks * 16, 0x00) {
    // Block 0 carries a recognisable pattern; the rest are zeros.
    for (std::size_t i = 0; i < 16; ++i) memory_[i] = static_cast<std::uint8_t>(0xF0 + i);
}

CardReply FelicaCard::answer(std::uint8_t code, const CardBytes& rest) const {
    // The first byte is filled in at the end, since the length counts itself: an 8-byte ID and a
    // 2-byte rest give 12.
    CardBytes out{0x00, code};
    out.insert(out.end(), uid().begin(), uid().end());
    out.insert(out.end(), rest.begin(), rest.end());
    out[0] = static_cast<std::uint8_t>(out.size());
    return CardReply::bytes(std::move(out));
}

CardReply FelicaCard::exchange(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2 || frame[0] != frame.size()) return CardReply::none();
    const std::uint8_t command = frame[1];
    if (command == 0x00) return answer(0x01, pmm());
    const std::size_t idm = uid().size();
    if (frame.size() < 2 + idm || !std::equal(uid().begin(), uid().end(), frame.begin() + 2)) return CardReply::none();
    const auto p = frame.subspan(2 + idm);
    if (command != 0x06 || p.empty()) return CardReply::none();
    const std::size_t services = p[0];
    // Skips the service count and two bytes per service. With one service, at is 3 and p needs at
    // least 4 bytes to include the block count.
    std::size_t at = 1 + 2 * services;
    if (services == 0 || p.size() < at + 1) return CardReply::none();
    for (std::size_t s = 0; s < services; ++s) {
        const int code = p[1 + 2 * s] | (p[2 + 2 * s] << 8);  // low byte first
        if (code != 0x0009 && code != 0x000B) return answer(0x07, {0x01, 0xA6});
    }
    const std::size_t blocks = p[at++];
    CardBytes data{0x00, 0x00, static_cast<std::uint8_t>(blocks)};
    for (std::size_t b = 0; b < blocks; ++b) {
        if (at + 2 > p.size()) return CardReply::none();
        // The high bit selects a two-byte element, otherwise the number takes two bytes, low one
        // first: 80 05 and 00 05 00 both name block 5.
        const bool shortForm = p[at] & 0x80;
        int number = p[at + 1];
        if (!shortForm) {
            if (at + 3 > p.size()) return CardReply::none();
            number |= p[at + 2] << 8;
        }
        at += shortForm ? 2 : 3;
        if (number >= kBlocks) return answer(0x07, {0x01, 0xA8});
        data.insert(data.end(), memory_.begin() + number * 16, memory_.begin() + number * 16 + 16);
    }
    return answer(0x07, data);
}

CardReply StSriCard::exchange(std::span<const std::uint8_t> frame) {
    if (frame.empty()) return CardReply::none();
    if (frame[0] == 0x0B && frame.size() == 1) return CardReply::bytes(uid());
    // Blocks are 4 bytes, so block 5 is bytes 20 to 23, and memory_ must hold 512 bytes for block
    // 127.
    if (frame[0] == 0x08 && frame.size() == 2 && frame[1] < 128)
        return CardReply::bytes(CardBytes(memory_.begin() + frame[1] * 4, memory_.begin() + frame[1] * 4 + 4));
    return CardReply::none();
}

}  // namespace sim
