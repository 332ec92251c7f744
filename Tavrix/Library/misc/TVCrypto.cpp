#include "Tavrix/Library/misc/TVCrypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace TVCrypto {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::optional<std::vector<std::uint8_t>> aesCbcDecrypt(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() % 16 != 0) return std::nullopt;
    const bool aes128 = key.size() <= 16;
    std::vector<std::uint8_t> fullKey(aes128 ? 16 : 32, 0);
    std::copy_n(key.begin(), std::min(key.size(), fullKey.size()), fullKey.begin());
    const std::uint8_t iv[16] = {};

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    if (EVP_DecryptInit_ex(ctx.get(), aes128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), nullptr,
                           fullKey.data(), iv) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::vector<std::uint8_t> out(data.size() + 16);
    int written = 0, tail = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1)
        return std::nullopt;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(written + tail));
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace TVCrypto
