#pragma once
// OpenSSL called directly, as the tests' independent oracle for what the
// code under test encrypts, decrypts and digests: CBC with an all-zero
// initial vector and no padding.
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> oracleCbc(const EVP_CIPHER* cipher, bool encrypt, const std::vector<std::uint8_t>& key,
                                           const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(data.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const unsigned char iv[16] = {};
    int n = 0, tail = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

inline std::vector<std::uint8_t> oracleSha256(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> digest(32);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}
