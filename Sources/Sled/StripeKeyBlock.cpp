#include "Sources/Sled/StripeKeyBlock.h"

#include <algorithm>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Sources/Sled/Crypto.h"

namespace {

constexpr std::uint8_t kLoadKey = 0x2B;
constexpr std::uint8_t kEncrypted = 0x02;
constexpr std::uint8_t kPlain = 0xFF;
constexpr std::size_t kHeader = 7;
constexpr std::size_t kDigest = 32;
constexpr std::size_t kArea = 256;

}  // namespace

std::optional<std::vector<std::uint8_t>> emsrGenerateKeyData(int keyID, std::int32_t keyVersion,
                                                             std::span<const std::uint8_t> key,
                                                             std::optional<std::span<const std::uint8_t>> kek) {
    const std::size_t n = key.size();
    if (kHeader + n + kDigest > kArea) return std::nullopt;
    if (kek && (n + kDigest) % CommonCrypto::kAESBlockSize != 0) return std::nullopt;
    const auto version = static_cast<std::uint32_t>(keyVersion);
    // The block gets its whole room first: no reallocation leaves a copy of
    // the key behind.
    std::vector<std::uint8_t> block;
    block.reserve(kHeader + n + kDigest);
    block.insert(block.end(), {kLoadKey, kek ? kEncrypted : kPlain, static_cast<std::uint8_t>(keyID),
                               static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
                               static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)});
    block.insert(block.end(), key.begin(), key.end());
    auto digest = CommonCrypto::sha256(block);
    block.insert(block.end(), digest.begin(), digest.end());
    CommonCrypto::wipe(digest);
    if (!kek) return block;

    auto secret = std::span<std::uint8_t>(block).subspan(kHeader);
    auto encrypted = Crypto::AESEncryptWithKey(secret, *kek);
    if (!encrypted || encrypted->size() != secret.size()) {
        CommonCrypto::wipe(block);
        return std::nullopt;
    }
    std::copy(encrypted->begin(), encrypted->end(), secret.begin());
    return block;
}
