/*
 * Computes both checksums through one shared bit loop; the callers supply the preset and any final
 * inversion.
 */
#include "Simulator/Sled/CardCrc.h"

namespace sim {

namespace {

std::uint16_t reflected(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t b : bytes) {
        crc ^= b;
        // Bits leave at the low end: a crc of 0x0001 becomes 0x8408 after one step.
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
    }
    return crc;
}

std::vector<std::uint8_t> appended(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

}  // namespace

std::uint16_t crcA(std::span<const std::uint8_t> bytes) { return reflected(bytes, 0x6363); }
std::uint16_t crcX25(std::span<const std::uint8_t> bytes) {
    // The ~ works on a promoted int, hence the cast back to 16 bits. Empty input gives 0x0000.
    return static_cast<std::uint16_t>(~reflected(bytes, 0xFFFF));
}

std::vector<std::uint8_t> withCrcA(std::span<const std::uint8_t> bytes) { return appended(bytes, crcA(bytes)); }
std::vector<std::uint8_t> withCrcX25(std::span<const std::uint8_t> bytes) { return appended(bytes, crcX25(bytes)); }

}  // namespace sim
