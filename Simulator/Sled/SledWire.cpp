/*
 * Cuts the host's byte stream into packets and builds the packets that go back. An incomplete tail
 * stays in buffer_ between calls, so a packet may arrive in pieces; the two builders keep no
 * state.
 */
#include "Simulator/Sled/SledWire.h"

namespace sim {

std::vector<HostPacket> HostPacketReader::feed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    std::vector<HostPacket> out;
    std::size_t pos = 0;
    while (buffer_.size() - pos >= 6) {
        const std::uint8_t* p = buffer_.data() + pos;
        if (p[0] != 0x00 || p[4] != 0x01) {
            // Packets already cut in this call are still returned; pos at the end makes the erase
            // below empty the buffer.
            ++malformed_;
            pos = buffer_.size();
            break;
        }
        std::size_t n = (std::size_t(p[1]) << 8) | p[2];
        // A length of 00 02 needs 8 bytes in all; with fewer held, the packet waits for a later
        // call.
        if (buffer_.size() - pos < n + 6) break;
        HostPacket packet;
        packet.code = p[3];
        packet.messageId = p[5];
        packet.data.assign(p + 6, p + 6 + n);
        out.push_back(std::move(packet));
        pos += n + 6;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    return out;
}

std::vector<std::uint8_t> sledPacket(std::uint8_t code, std::uint8_t messageId, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + 6);
    out.push_back(0x00);
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    out.push_back(code);
    out.push_back(0x02);
    out.push_back(messageId);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> sledReply(std::uint8_t code, std::uint8_t messageId, std::uint8_t status,
                                    std::uint8_t status2, std::span<const std::uint8_t> data) {
    // The two status bytes count towards the length, so data has room for at most 0xFFFD bytes.
    std::vector<std::uint8_t> payload{status, status2};
    payload.insert(payload.end(), data.begin(), data.end());
    return sledPacket(code, messageId, payload);
}

}  // namespace sim
