#pragma once
// The sled library's use of the platform's cryptographic service: SHA-256 and
// the decryptions of stripe data in CBC mode with an all-zero initial vector
// and no padding.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace TVCrypto {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

// AES: a key of 16 bytes or fewer selects AES-128 (zero-filled to 16 bytes),
// a longer one AES-256 (zero-filled to 32, cut at 32). None when the data is
// empty or not a whole number of blocks, or the cipher fails.
std::optional<std::vector<std::uint8_t>> aesCbcDecrypt(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> data);

// Two-key triple DES: a 16-byte key K1 K2 is used as K1 K2 K1. None when the
// key is not 16 bytes, the data is empty or not a whole number of blocks.
std::optional<std::vector<std::uint8_t>> tripleDesCbcDecrypt(std::span<const std::uint8_t> key,
                                                             std::span<const std::uint8_t> data);

}  // namespace TVCrypto
