#pragma once
// The CRCs of the card and chip links, as the simulator computes them: both
// use the reflected polynomial 0x8408 (x^16 + x^12 + x^5 + 1).
//   CRC_A (ISO/IEC 14443-3 type A): preset 0x6363, no final inversion.
//   CRC-16/X-25 (ISO/IEC 13239, the ISO 15693 and PN544 link CRC): preset
//   0xFFFF, inverted at the end.
// Both are sent low byte first.
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

std::uint16_t crcA(std::span<const std::uint8_t> bytes);
std::uint16_t crcX25(std::span<const std::uint8_t> bytes);

// The bytes followed by their CRC, low byte first.
std::vector<std::uint8_t> withCrcA(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> withCrcX25(std::span<const std::uint8_t> bytes);

}  // namespace sim
