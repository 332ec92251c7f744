#pragma once
// The key-load block the sled's encrypted head takes (n = the key's length):
//
//   offset 0      1   0x2B, the head's key-load sub-command
//   offset 1      1   0x02 when bytes 7 on are encrypted with a key-encryption
//                     key, 0xFF when the block is plain
//   offset 2      1   key id (low byte)
//   offset 3      4   key version, big-endian
//   offset 7      n   key
//   offset 7 + n  32  SHA-256 of bytes 0 to 6 + n, over the plain key
//
// With a key-encryption key (32 bytes, AES-256), the n + 32 bytes from offset
// 7 are replaced by their encryption under it (CBC, zero vector, no padding).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The block, or none when the request cannot be built: a key of more than 217
// bytes (the block is assembled in 256 bytes), or with a key-encryption key a
// key whose n + 32 is not a whole number of AES blocks, or a cipher failure.
// Never a plain block when a key-encryption key was given.
std::optional<std::vector<std::uint8_t>> emsrGenerateKeyData(int keyID, std::int32_t keyVersion,
                                                             std::span<const std::uint8_t> key,
                                                             std::optional<std::span<const std::uint8_t>> kek);
