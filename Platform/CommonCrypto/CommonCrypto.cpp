#include "Platform/CommonCrypto/CommonCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace CommonCrypto {

namespace {

const EVP_CIPHER* cipherFor(Algorithm algorithm, std::size_t keyLength) {
    switch (algorithm) {
    case Algorithm::AES:
        if (keyLength == 16) return EVP_aes_128_cbc();
        if (keyLength == 24) return EVP_aes_192_cbc();
        if (keyLength == 32) return EVP_aes_256_cbc();
        return nullptr;
    case Algorithm::TripleDES: return keyLength == kTripleDESKeySize ? EVP_des_ede3_cbc() : nullptr;
    }
    return nullptr;
}

std::size_t blockSize(Algorithm algorithm) { return algorithm == Algorithm::AES ? kAESBlockSize : kTripleDESBlockSize; }

}  // namespace

std::optional<std::vector<std::uint8_t>> crypt(Operation operation, Algorithm algorithm,
                                               std::span<const std::uint8_t> key, std::span<const std::uint8_t> input) {
    const EVP_CIPHER* cipher = cipherFor(algorithm, key.size());
    if (!cipher || input.size() % blockSize(algorithm) != 0 || input.size() > INT_MAX) return std::nullopt;
    if (input.empty()) return std::vector<std::uint8_t>();
    const std::uint8_t iv[kAESBlockSize] = {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, operation == Operation::Encrypt ? 1 : 0) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::vector<std::uint8_t> output(input.size() + blockSize(algorithm));
    int written = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), output.data() + written, &tail) != 1) {
        wipe(output);
        return std::nullopt;
    }
    output.resize(static_cast<std::size_t>(written + tail));
    return output;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

bool randomBytes(std::span<std::uint8_t> out) {
    if (out.size() > INT_MAX) return false;
    return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

void wipe(std::span<std::uint8_t> bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void wipe(std::string& text) {
    // The whole room: a text that shrank keeps old bytes past its end.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace CommonCrypto
