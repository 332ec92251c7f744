#pragma once
// A Bluetooth UUID (128 bits), parsed from text and compared by value.
//
// Accepted texts: the 36-character form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
// (hex digits in either case), and the 16-bit and 32-bit short forms of 4 and
// 8 hex digits, which stand for 0000xxxx-0000-1000-8000-00805F9B34FB and
// xxxxxxxx-0000-1000-8000-00805F9B34FB (the Bluetooth base UUID). So
// "180D", "0000180d-0000-1000-8000-00805f9b34fb" and
// "0000180D-0000-1000-8000-00805F9B34FB" are one and the same UUID.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CB {

class CBUUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // Parses `text` as above; throws std::invalid_argument for any other text
    // (the platform treats a malformed UUID text as a programming error).
    explicit CBUUID(std::string_view text);
    explicit CBUUID(const Bytes& bytes) : bytes_(bytes) {}

    // Parses without throwing: nothing for a malformed text.
    static std::optional<CBUUID> parse(std::string_view text);

    // Upper-case text; UUIDs built on the base UUID give their short form
    // ("180D", or 8 digits for 32-bit ones), all others the 36-character form.
    std::string UUIDString() const;
    // The 16 bytes, most significant first.
    const Bytes& data() const { return bytes_; }

    bool operator==(const CBUUID& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const CBUUID& other) const { return bytes_ != other.bytes_; }
    bool operator<(const CBUUID& other) const { return bytes_ < other.bytes_; }

private:
    Bytes bytes_{};
};

}  // namespace CB

template <>
struct std::hash<CB::CBUUID> {
    std::size_t operator()(const CB::CBUUID& u) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : u.data()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
