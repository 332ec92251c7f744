/*
 * Converts UUID text to 16 bytes and back. Short forms are filled in from the base UUID, so every
 * accepted text ends up as a full 128-bit value and comparison by bytes needs no special cases.
 * The throwing constructor leaves all checking to parse, and UUIDString picks the short form again
 * when the last 12 bytes match the base.
 */
#include "Platform/CoreBluetooth/CBUUID.h"

#include <stdexcept>

namespace CB {

namespace {

// The Bluetooth base UUID, 00000000-0000-1000-8000-00805F9B34FB.
constexpr CBUUID::Bytes kBase = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads hex digit pairs of `text` into `out`; false on any other character.
bool readHex(std::string_view text, std::uint8_t* out) {
    // Refusing an odd length keeps text[i + 1] in range. On failure `out` may already hold the
    // leading pairs; parse then discards its buffer.
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = hexValue(text[i]);
        int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

std::optional<CBUUID> CBUUID::parse(std::string_view text) {
    Bytes bytes = kBase;
    if (text.size() == 4) {
        // The 16-bit form fills bytes 2 and 3: "180D" gives 0x18 and 0x0D, while bytes 0 and 1
        // stay zero from the base.
        if (!readHex(text, bytes.data() + 2)) return std::nullopt;
        return CBUUID(bytes);
    }
    if (text.size() == 8) {
        if (!readHex(text, bytes.data())) return std::nullopt;
        return CBUUID(bytes);
    }
    if (text.size() != 36) return std::nullopt;
    // Groups of 8-4-4-4-12 digits, dashes between them.
    static constexpr std::size_t kDash[] = {8, 13, 18, 23};
    for (std::size_t d : kDash)
        if (text[d] != '-') return std::nullopt;
    // Text offsets skip the dashes while byte offsets run on: digits 0 to 7 fill bytes 0 to 3,
    // digits 9 to 12 fill bytes 4 and 5.
    if (!readHex(text.substr(0, 8), bytes.data()) || !readHex(text.substr(9, 4), bytes.data() + 4) ||
        !readHex(text.substr(14, 4), bytes.data() + 6) || !readHex(text.substr(19, 4), bytes.data() + 8) ||
        !readHex(text.substr(24, 12), bytes.data() + 10))
        return std::nullopt;
    return CBUUID(bytes);
}

CBUUID::CBUUID(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed) throw std::invalid_argument("CBUUID: not a UUID text: " + std::string(text));
    bytes_ = parsed->bytes_;
}

std::string CBUUID::UUIDString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto hex = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t i = from; i < to; ++i) {
            s.push_back(kDigits[bytes_[i] >> 4]);
            s.push_back(kDigits[bytes_[i] & 0x0F]);
        }
        return s;
    };
    bool onBase = true;
    for (std::size_t i = 4; i < 16; ++i)
        if (bytes_[i] != kBase[i]) onBase = false;
    if (onBase) {
        // A zero upper half fits the 16-bit form, so a UUID parsed from "0000180D" prints as
        // "180D".
        if (bytes_[0] == 0 && bytes_[1] == 0) return hex(2, 4);
        return hex(0, 4);
    }
    std::string s = hex(0, 4);
    s.push_back('-');
    s.append(hex(4, 6));
    s.push_back('-');
    s.append(hex(6, 8));
    s.push_back('-');
    s.append(hex(8, 10));
    s.push_back('-');
    s.append(hex(10, 16));
    return s;
}

}  // namespace CB
