#pragma once
// The CRCs the RF layers compute: CRC_A of ISO/IEC 14443-3 type A (preset
// 0x6363) and CRC-16/X-25 of ISO/IEC 13239, the PN544 link's (preset 0xFFFF,
// inverted at the end); both on the reflected polynomial 0x8408 and sent low
// byte first.
#include <cstdint>
#include <span>

namespace rf {

std::uint16_t crcA(std::span<const std::uint8_t> bytes);
std::uint16_t crcX25(std::span<const std::uint8_t> bytes);

}  // namespace rf
