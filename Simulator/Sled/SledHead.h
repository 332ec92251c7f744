#pragma once
// The sled's simulated encrypted magnetic head, as a host reaches it through
// sled command 0x21. It reads head packets with its own code:
//
//   offset 0  command     0x01 firmware version, 0x51 keys and encryption
//   offset 1  status      0 in a request; in a reply 0 or the head's error
//   offset 2  length      payload length, 2 bytes, big-endian
//   offset 4  payload
//
// Command 0x51 takes a sub-command as its first payload byte: 0x28 key
// version (then the key id), 0x2B load a key (the whole key-load block),
// 0x31 set the encryption (algorithm, then the key id when given), 0x36 the
// masked texts of the last swipe.
//
// Key slots hold a 32-byte AES key and its version by key id; a fresh head
// holds none (every version reads 0). A key-load block is
//
//   0x2B, 0x02 (encrypted) or 0xFF (plain), key id, version (4 bytes,
//   big-endian), key (n bytes), SHA-256 of the 7 + n bytes before it,
//
// where "encrypted" means the n + 32 bytes from offset 7 are AES-256 CBC
// (zero vector, no padding) under the key-encryption key, the loading key of
// slot 2. A plain block is taken only while the head holds no loading key,
// an encrypted one only while it does (status 2, no permission, otherwise);
// a block whose digest does not match is refused with status 22 (invalid
// signature) and the slot keeps its old key.
//
// The head knows one algorithm, 2 (AES-256); a set encryption naming another
// is refused with status 4 (syntax error). A swipe is encrypted as the head's
// key state says: under the key of the encryption setting's key id when that
// slot holds a key, else under the head's default key (a setting of the
// simulator); algorithm 2 either way. The block: 20 leading bytes (a swipe counter and the head's
// name), then 0xF1 track 1, 0xF2 track 2, 0xF3 track 3 (a track left out has
// no marker), a 0x00, the CRC-16/XMODEM of the bytes up to and with that 0x00
// (big-endian), zero padding to a whole number of 16-byte blocks.
//
// The head keeps no lock: its owner serialises the calls.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace sim {

class SledHead {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Head statuses.
    static constexpr std::uint8_t kOk = 0;
    static constexpr std::uint8_t kInvalidCommand = 1;
    static constexpr std::uint8_t kNoPermission = 2;
    static constexpr std::uint8_t kSyntaxError = 4;
    static constexpr std::uint8_t kInvalidLength = 20;
    static constexpr std::uint8_t kInvalidSignature = 22;

    static constexpr int kLoadingKeyID = 2;
    static constexpr int kAES256 = 2;
    // The longest track a masked-data record can carry (its length is a byte).
    static constexpr std::size_t kMaxTrackLength = 255;

    // `firmware` is answered as version / 100 and version % 100 at bytes 16
    // and 17 of the firmware reply; `defaultKey` is 32 bytes.
    SledHead(int firmware, Bytes defaultKey);

    // One head packet in, the reply packet out.
    Bytes answer(std::span<const std::uint8_t> request);

    // A card swiped through the head: the payload of the encrypted-stripe
    // event (two status bytes, the format byte: algorithm in bits 3 to 7,
    // the tracks present in bits 0 to 2, then the block). "" leaves a track out.
    Bytes swipe(const std::array<std::string, 3>& tracks);

    // The version of each slot that holds a key, by key id.
    std::map<int, std::uint32_t> keyVersions() const;
    int algorithm() const { return algorithm_; }
    int keyID() const { return keyID_; }

private:
    struct Slot {
        std::uint32_t version = 0;
        Bytes key;
    };

    Bytes keyVersion(std::span<const std::uint8_t> payload, std::uint8_t& status) const;
    std::uint8_t loadKey(std::span<const std::uint8_t> block);
    std::uint8_t setEncryption(std::span<const std::uint8_t> payload);

    const int firmware_;
    const Bytes defaultKey_;
    std::map<int, Slot> slots_;
    int algorithm_ = kAES256;
    int keyID_ = 1;
    std::uint32_t swipes_ = 0;
    Bytes masked_;  // the masked-data record of the last swipe
};

// The masked form of a track as the head reports it: the account number of a
// payment track (between the start sentinel and the first "^" or "=") keeps
// its first six and last four digits, the others become "*"; anything else
// stands as it was read.
std::string maskedTrack(const std::string& track);

}  // namespace sim
