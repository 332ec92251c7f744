#pragma once
// The sled's decrypted stripe block as this system reads it: 20 bytes not
// used, then the tracks area, where track 1 follows a 0xF1 byte, track 2 a
// 0xF2 byte and track 3 a 0xF3 byte. Track 1 ends at the first 0xF2 of the
// area, or without one at the first 0xF3, or without one at the first 0x00;
// track 2 at the first 0xF3, or without one at the first 0x00. Every search
// starts at the beginning of the area and ends at its first 0x00 (the head's
// CRC follows it), and a track whose end does not lie after its start is
// empty. Track 3 is not used.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// AES-256 decryption of an encrypted stripe block with the session key (CBC,
// zero vector, no padding); none without data or when the cipher refuses it.
std::optional<std::vector<std::uint8_t>> decryptStripe(const std::optional<std::vector<std::uint8_t>>& data,
                                                       std::span<const std::uint8_t> key);

struct StripeTracks {
    std::string track1;
    std::string track2;
};
// Tracks 1 and 2 of a decrypted block, as text; none when either holds a byte
// that is not 7-bit ASCII.
std::optional<StripeTracks> stripeTracks(std::span<const std::uint8_t> plain);
