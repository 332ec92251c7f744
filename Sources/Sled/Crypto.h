#pragma once
// The cipher operations of the stripe keys and the stripe decryption, over
// the platform's cryptographic service: one operation in CBC mode with an
// all-zero initial vector and no padding over the whole input. Each answers
// a new buffer of the input's length, or none when the cipher refuses (an
// input that is not a whole number of blocks, a key length the algorithm
// does not take).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Platform/CommonCrypto/CommonCrypto.h"

namespace Crypto {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> CryptoOperation(CommonCrypto::Operation operation, CommonCrypto::Algorithm algorithm,
                                     std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
// AES; the key's length picks AES-128, -192 or -256.
std::optional<Bytes> AESOperation(CommonCrypto::Operation operation, std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> data);
std::optional<Bytes> AESEncryptWithKey(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key);
std::optional<Bytes> AESDecryptWithKey(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key);

}  // namespace Crypto
