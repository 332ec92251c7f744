#include "Tavrix/Library/rf/rfCrc.h"

namespace rf {

namespace {

std::uint16_t update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        b ^= static_cast<std::uint8_t>(crc & 0xFF);
        b ^= static_cast<std::uint8_t>(b << 4);
        crc = static_cast<std::uint16_t>((crc >> 8) ^ (b << 8) ^ (b << 3) ^ (b >> 4));
    }
    return crc;
}

}  // namespace

std::uint16_t crcA(std::span<const std::uint8_t> bytes) { return update(0x6363, bytes); }

std::uint16_t crcX25(std::span<const std::uint8_t> bytes) { return static_cast<std::uint16_t>(~update(0xFFFF, bytes)); }

}  // namespace rf
