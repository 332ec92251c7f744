#pragma once
// BER-TLV as the secure module speaks it: one-byte tags (constructed when bit
// 5 is set), lengths in the short form (below 0x80) or the long form 81 xx,
// 82 xx xx.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rf {

struct Tlv {
    std::uint8_t tag = 0;
    std::vector<std::uint8_t> value;
};

// A TLV of the tag and value.
std::vector<std::uint8_t> berTlv(std::uint8_t tag, std::span<const std::uint8_t> value);
// The TLVs one after the other in the bytes; none when a tag is not a one-byte
// tag, a length is not one of the forms above, or a value runs past the end.
std::optional<std::vector<Tlv>> parseBerTlvs(std::span<const std::uint8_t> bytes);
// The first TLV of that tag among them, or none.
const Tlv* findTlv(const std::vector<Tlv>& tlvs, std::uint8_t tag);

}  // namespace rf
