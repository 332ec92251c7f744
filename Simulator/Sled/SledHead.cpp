/*
 * Answers head packets and turns swipes into encrypted events, both working on the same key slots
 * and encryption setting. answer() checks the packet's framing and passes key commands to the
 * helpers, whose status goes into the reply. swipe() looks its key up afresh, so a key load or a
 * new setting counts from the next swipe on. It also leaves behind the masked record that a later
 * request for masked data returns.
 */
#include "Simulator/Sled/SledHead.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace sim {

namespace {

using Bytes = SledHead::Bytes;

constexpr std::uint8_t kFirmwareCommand = 0x01;
constexpr std::uint8_t kKeyCommand = 0x51;
constexpr std::uint8_t kSubKeyVersion = 0x28;
constexpr std::uint8_t kSubLoadKey = 0x2B;
constexpr std::uint8_t kSubSetEncryption = 0x31;
constexpr std::uint8_t kSubMaskedData = 0x36;
constexpr std::uint8_t kBlockEncrypted = 0x02;
constexpr std::uint8_t kBlockPlain = 0xFF;
constexpr std::size_t kBlockHeader = 7;
constexpr std::size_t kDigestSize = 32;
// Indexed by track position, in step with the array given to swipe().
constexpr std::uint8_t kMarkers[] = {0xF1, 0xF2, 0xF3};
const std::string kHeadName = "EMSR SIMULATED  ";  // 16 characters

// The length counts the payload alone: a key version reply starts 51 00 00 06.
Bytes packet(std::uint8_t command, std::uint8_t status, const Bytes& payload) {
    Bytes out(4 + payload.size());
    out[0] = command;
    out[1] = status;
    out[2] = std::uint8_t(payload.size() >> 8);
    out[3] = std::uint8_t(payload.size() & 0xFF);
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// AES-256 in CBC mode with a zero vector and no padding; empty on failure.
Bytes aes256(bool encrypt, const Bytes& key, std::span<const std::uint8_t> data) {
    // Without padding CBC can only take whole 16-byte blocks, so other sizes are refused before
    // OpenSSL sees them.
    if (key.size() != 32 || data.empty() || data.size() % 16 != 0) return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    Bytes out(data.size() + 16);
    int n = 0, tail = 0;
    // Padding must be off in both directions: otherwise encryption would append a block and
    // decryption would reject data that does not end in valid padding.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return {};
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

Bytes sha256(std::span<const std::uint8_t> data) {
    Bytes digest(kDigestSize);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// CRC-16/XMODEM (polynomial 0x1021, initial value 0), a byte at a time.
std::uint16_t crcXmodem(std::span<const std::uint8_t> data) {
    // The shifts below do the work of a lookup table. The ASCII digits "123456789" give 0x31C3,
    // the usual check value for this CRC.
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc = static_cast<std::uint16_t>(crc >> 8 | crc << 8);
        crc ^= byte;
        crc ^= static_cast<std::uint16_t>((crc & 0xFF) >> 4);
        crc ^= static_cast<std::uint16_t>(crc << 12);
        crc ^= static_cast<std::uint16_t>((crc & 0xFF) << 5);
    }
    return crc;
}

// The caller must pass at least four bytes; nothing is checked here.
std::uint32_t bigEndian32(std::span<const std::uint8_t> b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

}  // namespace

std::string maskedTrack(const std::string& track) {
    const auto end = track.find_first_of("^=");
    if (track.size() < 2 || end == std::string::npos) return track;
    const std::size_t start = track[0] == '%' ? 2 : 1;  // after "%B" or ";"
    // No characters lie between the sentinel and the separator, so there is no number to mask.
    if (end <= start) return track;
    std::string out = track;
    // Positions of digits are collected first, so that spaces inside the number neither count
    // towards the six and four nor get replaced.
    std::vector<std::size_t> digits;
    for (std::size_t i = start; i < end; ++i)
        if (std::isdigit(static_cast<unsigned char>(track[i]))) digits.push_back(i);
    // With 16 digits, k runs from 6 to 11 and six become "*". With ten or fewer the loop never
    // runs and the number stays whole.
    for (std::size_t k = 6; k + 4 < digits.size(); ++k) out[digits[k]] = '*';
    return out;
}

SledHead::SledHead(int firmware, Bytes defaultKey) : firmware_(firmware), defaultKey_(std::move(defaultKey)) {}

Bytes SledHead::answer(std::span<const std::uint8_t> request) {
    // Too short to trust its command byte, so the reply carries command 0.
    if (request.size() < 4) return packet(0, kSyntaxError, {});
    const std::uint8_t command = request[0];
    const std::size_t length = (std::size_t(request[2]) << 8) | request[3];
    // A packet cut short is refused; bytes beyond the stated length are ignored.
    if (request.size() < 4 + length) return packet(command, kSyntaxError, {});
    const auto payload = request.subspan(4, length);
    if (command == kFirmwareCommand) {
        Bytes out(kHeadName.begin(), kHeadName.end());
        // Firmware 105 is sent as the bytes 1 and 5.
        out.push_back(static_cast<std::uint8_t>(firmware_ / 100));
        out.push_back(static_cast<std::uint8_t>(firmware_ % 100));
        return packet(command, kOk, out);
    }
    if (command != kKeyCommand || payload.empty()) return packet(command, kInvalidCommand, {});
    std::uint8_t status = kOk;
    switch (payload[0]) {
    case kSubKeyVersion: {
        Bytes out = keyVersion(payload, status);
        return packet(command, status, out);
    }
    case kSubLoadKey: return packet(command, loadKey(payload), {});
    case kSubSetEncryption: return packet(command, setEncryption(payload), {});
    // Before the first swipe this is the record of three empty tracks: a zero byte and three zero
    // lengths.
    case kSubMaskedData: return packet(command, kOk, masked_.empty() ? Bytes{0x00, 0x00, 0x00, 0x00} : masked_);
    }
    return packet(command, kInvalidCommand, {});
}

Bytes SledHead::keyVersion(std::span<const std::uint8_t> payload, std::uint8_t& status) const {
    if (payload.size() < 2) {
        status = kSyntaxError;
        return {};
    }
    const auto slot = slots_.find(payload[1]);
    // An empty slot is not an error: it reads as version 0 with status 0.
    const std::uint32_t version = slot == slots_.end() ? 0 : slot->second.version;
    return {kSubKeyVersion,
            payload[1],
            std::uint8_t(version >> 24),
            std::uint8_t(version >> 16),
            std::uint8_t(version >> 8),
            std::uint8_t(version)};
}

std::uint8_t SledHead::loadKey(std::span<const std::uint8_t> block) {
    // Checked before the subtraction, which would wrap on a shorter block. With n held to 32, a
    // valid block is 71 bytes.
    if (block.size() < kBlockHeader + kDigestSize) return kInvalidLength;
    const std::size_t n = block.size() - kBlockHeader - kDigestSize;
    if (n != 32) return kInvalidLength;
    const int id = block[2];
    if (id == 0) return kSyntaxError;
    // The rule covers slot 2 itself: the first loading key comes in plain, and its replacement
    // must be encrypted under the one it replaces.
    const auto loading = slots_.find(kLoadingKeyID);
    const bool holdsLoadingKey = loading != slots_.end();

    Bytes secret(block.begin() + kBlockHeader, block.end());
    if (block[1] == kBlockEncrypted) {
        if (!holdsLoadingKey) return kNoPermission;
        secret = aes256(false, loading->second.key, secret);
        if (secret.empty()) return kInvalidSignature;
    } else if (block[1] == kBlockPlain) {
        if (holdsLoadingKey) return kNoPermission;
    } else {
        return kSyntaxError;
    }
    // The digest covers the header as sent and the key in plain form, so it is computed after
    // decryption. A block encrypted under the wrong key decrypts without an error and is caught by
    // this comparison.
    Bytes signedPart(block.begin(), block.begin() + kBlockHeader);
    signedPart.insert(signedPart.end(), secret.begin(), secret.begin() + static_cast<std::ptrdiff_t>(n));
    const bool matches = sha256(signedPart) == Bytes(secret.begin() + static_cast<std::ptrdiff_t>(n), secret.end());
    std::uint8_t status = kInvalidSignature;
    if (matches) {
        // The slot is written only after the digest matched, so a refused block changes nothing.
        slots_[id] = Slot{bigEndian32(block.subspan(3, 4)), Bytes(signedPart.begin() + kBlockHeader, signedPart.end())};
        status = kOk;
    }
    // Match or mismatch, both paths come here, so the plain key is wiped from the working copies.
    OPENSSL_cleanse(secret.data(), secret.size());
    OPENSSL_cleanse(signedPart.data(), signedPart.size());
    return status;
}

std::uint8_t SledHead::setEncryption(std::span<const std::uint8_t> payload) {
    // The one algorithm this head knows: AES-256.
    if (payload.size() < 2 || payload[1] != kAES256) return kSyntaxError;
    algorithm_ = payload[1];
    // Without a key id the earlier one stays. The id is not checked against the slots, as swipe()
    // falls back to the default key.
    if (payload.size() >= 3) keyID_ = payload[2];
    return kOk;
}

Bytes SledHead::swipe(const std::array<std::string, 3>& tracks) {
    // Counted before use, so the first swipe carries 1.
    ++swipes_;
    Bytes plain{std::uint8_t(swipes_ >> 24), std::uint8_t(swipes_ >> 16), std::uint8_t(swipes_ >> 8),
                std::uint8_t(swipes_)};
    plain.insert(plain.end(), kHeadName.begin(), kHeadName.end());
    std::uint8_t present = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].empty()) continue;
        present |= std::uint8_t(1u << i);
        plain.push_back(kMarkers[i]);
        plain.insert(plain.end(), tracks[i].begin(), tracks[i].end());
    }
    plain.push_back(0x00);
    // The CRC must be taken before its own bytes and the padding are added.
    const std::uint16_t crc = crcXmodem(plain);
    plain.push_back(std::uint8_t(crc >> 8));
    plain.push_back(std::uint8_t(crc & 0xFF));
    // Rounds up to whole blocks: without tracks, 4 + 16 + 1 + 2 = 23 bytes become 32, while 64
    // stay 64.
    plain.resize((plain.size() + 15) / 16 * 16, 0x00);

    const auto slot = slots_.find(keyID_);
    const Bytes& key = slot != slots_.end() ? slot->second.key : defaultKey_;
    // Tracks 1 and 2 present give 2 << 3 | 3 = 0x13.
    Bytes event{0x00, 0x00, static_cast<std::uint8_t>(kAES256 << 3 | present)};
    const Bytes block = aes256(true, key, plain);
    event.insert(event.end(), block.begin(), block.end());
    OPENSSL_cleanse(plain.data(), plain.size());

    masked_ = {0x00};
    // Track 3 goes into the record unmasked.
    std::array<std::string, 3> texts = {maskedTrack(tracks[0]), maskedTrack(tracks[1]), tracks[2]};
    for (const auto& text : texts) masked_.push_back(static_cast<std::uint8_t>(text.size()));
    for (const auto& text : texts) masked_.insert(masked_.end(), text.begin(), text.end());
    return event;
}

std::map<int, std::uint32_t> SledHead::keyVersions() const {
    std::map<int, std::uint32_t> versions;
    for (const auto& [id, slot] : slots_) versions[id] = slot.version;
    return versions;
}

}  // namespace sim
