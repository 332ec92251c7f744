#include "Sources/Sled/Crypto.h"

namespace Crypto {

std::optional<Bytes> CryptoOperation(CommonCrypto::Operation operation, CommonCrypto::Algorithm algorithm,
                                     std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    return CommonCrypto::crypt(operation, algorithm, key, data);
}

std::optional<Bytes> AESOperation(CommonCrypto::Operation operation, std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> data) {
    return CryptoOperation(operation, CommonCrypto::Algorithm::AES, key, data);
}

std::optional<Bytes> AESEncryptWithKey(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key) {
    return AESOperation(CommonCrypto::Operation::Encrypt, key, data);
}

std::optional<Bytes> AESDecryptWithKey(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key) {
    return AESOperation(CommonCrypto::Operation::Decrypt, key, data);
}

}  // namespace Crypto
