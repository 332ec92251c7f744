// The stripe keys' cryptography through our own wrappers, against published
// vectors: AES-256 (FIPS-197 appendix C.3, SP 800-38A F.2.5 and F.2.6), triple
// DES (the SP 800-67 example), SHA-256 (FIPS 180-2); the key-load block byte
// for byte; the random key texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Sources/Sled/Crypto.h"
#include "Sources/Sled/StripeKeyBlock.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Tavrix/Library/misc/TVCrypto.h"
#include "tests/support/CipherOracle.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using CommonCrypto::Algorithm;
using CommonCrypto::Operation;

Bytes operator^(const Bytes& a, const Bytes& b) {
    Bytes out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(StripeCrypto, Aes256AgainstFipsAndSp80038a) {
    // FIPS-197 C.3: one block; with a zero vector CBC is ECB on the first block.
    const Bytes key = hexBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes plain = hexBytes("00112233445566778899aabbccddeeff");
    const Bytes cipher = hexBytes("8ea2b7ca516745bfeafc49904b496089");
    EXPECT_EQ(Crypto::AESEncryptWithKey(plain, key), cipher);
    EXPECT_EQ(Crypto::AESDecryptWithKey(cipher, key), plain);

    // SP 800-38A F.2.5/F.2.6, CBC-AES256 with IV 000102...0f. Our vector is
    // zero, so the first input is the standard's "Input Block 1" (P1 XOR IV);
    // from then on CBC chains the same way.
    const Bytes k = hexBytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes input = hexBytes(
        "6bc0bce12a459991e134741a7f9e1925"
        "ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef"
        "f69f2445df4f9b17ad2b417be66c3710");
    const Bytes output = hexBytes(
        "f58c4c04d6e5f1ba779eabfb5f7bfbd6"
        "9cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461"
        "b2eb05e2c39be9fcda6c19078c6a9d1b");
    EXPECT_EQ(Crypto::AESEncryptWithKey(input, k), output);
    EXPECT_EQ(Crypto::AESDecryptWithKey(output, k), input);
    // The library's decryption takes the same key as it is.
    EXPECT_EQ(TVCrypto::aesCbcDecrypt(k, output), input);

    // Refusals: not a whole number of blocks, a key AES does not take.
    EXPECT_EQ(Crypto::AESEncryptWithKey(Bytes(15, 0), k), std::nullopt);
    EXPECT_EQ(Crypto::AESDecryptWithKey(Bytes(17, 0), k), std::nullopt);
    EXPECT_EQ(Crypto::AESEncryptWithKey(plain, Bytes(31, 1)), std::nullopt);
    EXPECT_EQ(Crypto::AESEncryptWithKey({}, k), Bytes{});
    EXPECT_EQ(TVCrypto::aesCbcDecrypt(k, {}), std::nullopt);
}

TEST(StripeCrypto, LibraryZeroFillsShortAesKeys) {
    // A key of 16 bytes or fewer is AES-128 zero-filled, a longer one AES-256.
    const Bytes plain = hexBytes("00112233445566778899aabbccddeeff");
    const Bytes key128 = hexBytes("000102030405060708090a0b0c0d0e0f");
    // FIPS-197 C.1 (AES-128).
    EXPECT_EQ(TVCrypto::aesCbcDecrypt(key128, hexBytes("69c4e0d86a7b0430d8cdb78070b4c55a")), plain);
    const Bytes short10(key128.begin(), key128.begin() + 10);
    const Bytes filled = cat({short10, Bytes(6, 0)});
    EXPECT_EQ(TVCrypto::aesCbcDecrypt(short10, *Crypto::AESEncryptWithKey(plain, filled)), plain);
    const Bytes short20(20, 0x42);
    EXPECT_EQ(TVCrypto::aesCbcDecrypt(short20, *Crypto::AESEncryptWithKey(plain, cat({short20, Bytes(12, 0)}))), plain);
}

TEST(StripeCrypto, TripleDesAgainstSp80067AndTheTwoKeyForm) {
    // SP 800-67's example (three keys, ECB), chained here through CBC with a
    // zero vector: each next input block is the plain block XOR the previous
    // cipher block.
    const Bytes key = hexBytes("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
    const Bytes p1 = hexBytes("5468652071756663"), p2 = hexBytes("6B2062726F776E20"), p3 = hexBytes("666F78206A756D70");
    const Bytes c1 = hexBytes("A826FD8CE53B855F"), c2 = hexBytes("CCE21C8112256FE6"), c3 = hexBytes("68D5C05DD9B6B900");
    const Bytes input = cat({p1, p2 ^ c1, p3 ^ c2});
    const Bytes output = cat({c1, c2, c3});
    EXPECT_EQ(CommonCrypto::crypt(Operation::Encrypt, Algorithm::TripleDES, key, input), output);
    EXPECT_EQ(CommonCrypto::crypt(Operation::Decrypt, Algorithm::TripleDES, key, output), input);
    EXPECT_EQ(CommonCrypto::crypt(Operation::Decrypt, Algorithm::TripleDES, key, Bytes(12, 0)), std::nullopt);
    EXPECT_EQ(CommonCrypto::crypt(Operation::Decrypt, Algorithm::TripleDES, Bytes(16, 1), output), std::nullopt);

    // The library's two-key form (K1 K2 used as K1 K2 K1) against OpenSSL's
    // own two-key cipher.
    const Bytes twoKeys(key.begin(), key.begin() + 16);
    const Bytes cipher = oracleCbc(EVP_des_ede_cbc(), true, twoKeys, input);
    EXPECT_EQ(TVCrypto::tripleDesCbcDecrypt(twoKeys, cipher), input);
    EXPECT_EQ(TVCrypto::tripleDesCbcDecrypt(key, cipher), std::nullopt) << "the library's form takes 16 bytes";
}

TEST(StripeCrypto, Sha256AgainstFips180) {
    const std::pair<std::string, const char*> vectors[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [message, digest] : vectors) {
        const auto d = CommonCrypto::sha256(bytesOfText(message));
        EXPECT_EQ(Bytes(d.begin(), d.end()), hexBytes(digest)) << message;
        const auto l = TVCrypto::sha256(bytesOfText(message));
        EXPECT_EQ(Bytes(l.begin(), l.end()), hexBytes(digest)) << message;
    }
}

TEST(StripeKeyBlock, PlainAndEncryptedByteForByte) {
    const Bytes key = bytesOfText("abcdefghijklmnopqrstuvwxyz012345");
    // Plain: 2B FF id version(4, big-endian) key SHA-256(the 39 bytes before it).
    const Bytes head = hexBytes("2B FF 02 00000002");
    const Bytes signedPart = cat({head, key});
    const Bytes plain = cat({signedPart, oracleSha256(signedPart)});
    const auto block = emsrGenerateKeyData(2, 2, key, std::nullopt);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 71u);
    EXPECT_EQ(*block, plain);

    // Encrypted: byte 1 is 02, the digest covers that header and the plain
    // key, and bytes 7 to 70 are AES-256-CBC (zero vector) under the kek.
    const Bytes kek = bytesOfText("98765432109876543210987654321098");
    const Bytes encryptedHead = hexBytes("2B 02 01 00000002");
    const Bytes secret = cat({key, oracleSha256(cat({encryptedHead, key}))});
    const auto encrypted = emsrGenerateKeyData(1, 2, key, std::span<const std::uint8_t>(kek));
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(*encrypted, cat({encryptedHead, oracleCbc(EVP_aes_256_cbc(), true, kek, secret)}));

    // Against the plain block of the same key id: only byte 1 and bytes 7 on differ.
    const auto plainOne = emsrGenerateKeyData(1, 2, key, std::nullopt);
    ASSERT_TRUE(plainOne);
    for (std::size_t i = 0; i < 71; ++i) {
        if (i == 1 || i >= 7) continue;
        EXPECT_EQ((*plainOne)[i], (*encrypted)[i]) << i;
    }

    // Requests outside the 256-byte area, or that do not encrypt in whole
    // blocks, build nothing (never a plain block in place of an encrypted one).
    EXPECT_TRUE(emsrGenerateKeyData(2, 2, Bytes(217, 1), std::nullopt));
    EXPECT_FALSE(emsrGenerateKeyData(2, 2, Bytes(218, 1), std::nullopt));
    EXPECT_FALSE(emsrGenerateKeyData(2, 2, Bytes(33, 1), std::span<const std::uint8_t>(kek)));
    EXPECT_FALSE(emsrGenerateKeyData(2, 2, key, std::span<const std::uint8_t>(kek).first(31)));
}

TEST(StripeKeys, RandomKeysAreThirtyTwoDigitsEachTime) {
    auto device = cVardaOmnira::init("VardaOmnira", DeviceType::VardaOmnira);
    std::set<std::string> keys;
    std::set<char> digits;
    for (int i = 0; i < 100; ++i) {
        const Result key = device->getRandomKey();
        ASSERT_EQ(key.code, 0);
        ASSERT_EQ(key.text.size(), 32u);
        for (char c : key.text) {
            ASSERT_TRUE(c >= '0' && c <= '9') << key.text;
            digits.insert(c);
        }
        keys.insert(key.text);
    }
    EXPECT_EQ(keys.size(), 100u);
    EXPECT_EQ(digits.size(), 10u) << "every digit can be drawn";
    device->disconnect();
    EXPECT_EQ(device->getRandomKey(), (Result{-80, "Internal error. Delegate not set"}));
}

}  // namespace
