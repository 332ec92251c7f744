#pragma once
// The simulated sled's own reading and writing of the sled packet format.
//
// Host to sled: 00, length (2 bytes, big-endian, bytes from offset 6 on),
// command code, 01, message id, data.
// Sled to host: 00, length, code, 02, message id, payload; a reply's payload
// is status, second status, reply data; an event's payload is the event's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

inline constexpr const char* kSledBarProtocol = "com.tavrix.varda.pro.bar";
inline constexpr const char* kSledMsrProtocol = "com.tavrix.varda.pro.msr";
inline constexpr const char* kSledUpdaterProtocol = "com.apple.accessory.updater.app";

// Code offset of channel-1 traffic on a sled with one channel.
inline constexpr std::uint8_t kOneChannelOffset = 0xE0;

// The most payload bytes a packet's 16-bit length field can count.
inline constexpr std::size_t kMaxPacketPayload = 0xFFFF;

struct HostPacket {
    std::uint8_t code = 0;
    std::uint8_t messageId = 0;
    std::vector<std::uint8_t> data;
};

// Cuts the bytes of one protocol into host packets. A packet whose
// direction byte (offset 4) is not 01, or whose first byte is not 00, drops
// everything held: the sled waits for the next clean packet.
class HostPacketReader {
public:
    std::vector<HostPacket> feed(std::span<const std::uint8_t> bytes);
    std::size_t malformed() const { return malformed_; }
    std::size_t held() const { return buffer_.size(); }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t malformed_ = 0;
};

// A whole sled-to-host packet; the payload holds at most kMaxPacketPayload
// bytes (the caller's check).
std::vector<std::uint8_t> sledPacket(std::uint8_t code, std::uint8_t messageId, std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> sledReply(std::uint8_t code, std::uint8_t messageId, std::uint8_t status,
                                    std::uint8_t status2, std::span<const std::uint8_t> data);

}  // namespace sim
