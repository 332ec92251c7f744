#include "Tavrix/Library/rf/BerTlv.h"

namespace rf {

std::vector<std::uint8_t> berTlv(std::uint8_t tag, std::span<const std::uint8_t> value) {
    const std::size_t n = value.size();
    std::vector<std::uint8_t> out;
    out.reserve(4 + n);
    out.push_back(tag);
    if (n >= 0x80) out.push_back(n <= 0xFF ? 0x81 : 0x82);
    if (n > 0xFF) out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::optional<std::vector<Tlv>> parseBerTlvs(std::span<const std::uint8_t> bytes) {
    std::vector<Tlv> tlvs;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t tag = bytes[at++];
        if ((tag & 0x1F) == 0x1F || at >= bytes.size()) return std::nullopt;
        std::size_t length = bytes[at++];
        if (length == 0x81 || length == 0x82) {
            const std::size_t digits = length - 0x80;
            if (bytes.size() - at < digits) return std::nullopt;
            length = 0;
            for (std::size_t i = 0; i < digits; ++i) length = (length << 8) | bytes[at++];
        } else if (length > 0x7F) {
            return std::nullopt;
        }
        if (bytes.size() - at < length) return std::nullopt;
        tlvs.push_back({tag, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length))});
        at += length;
    }
    return tlvs;
}

const Tlv* findTlv(const std::vector<Tlv>& tlvs, std::uint8_t tag) {
    for (const Tlv& t : tlvs)
        if (t.tag == tag) return &t;
    return nullptr;
}

}  // namespace rf
