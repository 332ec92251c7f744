#pragma once
// Stand-in of the platform's cryptographic service (Common Crypto, its random
// source and its digest), over OpenSSL's EVP interface: block ciphers in CBC
// mode with an all-zero initial vector and no padding, SHA-256, random bytes
// from the system's secure source, and a wipe that is not optimised away.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace CommonCrypto {

enum class Operation { Encrypt, Decrypt };

// AES takes keys of 16, 24 or 32 bytes (AES-128, -192, -256); triple DES a
// key of 24 bytes, the three DES keys one after the other.
enum class Algorithm { AES, TripleDES };

constexpr std::size_t kAESBlockSize = 16;
constexpr std::size_t kTripleDESBlockSize = 8;
constexpr std::size_t kTripleDESKeySize = 24;

// One cipher operation over the whole input: CBC mode, zero initial vector,
// no padding. The output has the input's length. None when the key length
// does not suit the algorithm, the input is not a whole number of blocks, or
// the cipher fails. Empty input gives empty output.
std::optional<std::vector<std::uint8_t>> crypt(Operation operation, Algorithm algorithm,
                                               std::span<const std::uint8_t> key, std::span<const std::uint8_t> input);

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

// Fills `out` from the system's cryptographically strong source; false when
// the source failed (then `out` is not to be used).
bool randomBytes(std::span<std::uint8_t> out);

// Overwrites the bytes with zeros in a way the compiler keeps.
void wipe(std::span<std::uint8_t> bytes);
void wipe(std::string& text);

}  // namespace CommonCrypto
