#include "Tavrix/Library/misc/TVUNIGlobals.h"

std::uint16_t TVUNIGlobals::crc16ccit(std::span<const std::uint8_t> data, std::uint16_t crc) {
    if (data.empty()) return 0;
    for (std::uint8_t byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::optional<std::map<std::string, std::string>> TVUNIGlobals::msExtractTracks(
    std::span<const std::uint8_t>, bool) {
    // The track extraction belongs to the stripe layer, which is not part of
    // this build yet: no tracks are made up.
    return std::nullopt;
}
