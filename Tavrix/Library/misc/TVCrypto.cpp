#include "Tavrix/Library/misc/TVCrypto.h"

#include <algorithm>

#include "Platform/CommonCrypto/CommonCrypto.h"

namespace TVCrypto {

namespace {

std::optional<std::vector<std::uint8_t>> decrypt(CommonCrypto::Algorithm algorithm, std::vector<std::uint8_t>& key,
                                                 std::span<const std::uint8_t> data) {
    auto plain =
        data.empty() ? std::nullopt : CommonCrypto::crypt(CommonCrypto::Operation::Decrypt, algorithm, key, data);
    CommonCrypto::wipe(key);
    return plain;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) { return CommonCrypto::sha256(data); }

std::optional<std::vector<std::uint8_t>> aesCbcDecrypt(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> fullKey(key.size() <= 16 ? 16 : 32, 0);
    std::copy_n(key.begin(), std::min(key.size(), fullKey.size()), fullKey.begin());
    return decrypt(CommonCrypto::Algorithm::AES, fullKey, data);
}

std::optional<std::vector<std::uint8_t>> tripleDesCbcDecrypt(std::span<const std::uint8_t> key,
                                                             std::span<const std::uint8_t> data) {
    if (key.size() != 16) return std::nullopt;
    std::vector<std::uint8_t> fullKey(key.begin(), key.end());
    fullKey.insert(fullKey.end(), key.begin(), key.begin() + 8);
    return decrypt(CommonCrypto::Algorithm::TripleDES, fullKey, data);
}

}  // namespace TVCrypto
