#pragma once
// The sled's packet format and command numbers.
//
//   offset 0  1 byte   0x00 (host to sled; not read from the sled)
//   offset 1  2 bytes  N, big-endian: number of bytes from offset 6 on
//   offset 3  1 byte   command or event code
//   offset 4  1 byte   direction: 0x01 host to sled, 0x02 sled to host
//   offset 5  1 byte   message id (host to sled)
//   offset 6  N bytes  command data; in replies status, second status, data
//
// On a sled with one channel, channel-1 codes travel on channel 0 raised by
// 0xE0.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Tavrix/Library/misc/LibError.h"

namespace VardaPacket {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kMaxPacketSize = 2048;
constexpr std::size_t kMaxDataLength = kMaxPacketSize - kHeaderSize;
// Receive buffer of one accessory channel; a packet declaring more can never
// be completed.
constexpr std::size_t kChannelBufferSize = 4112;
constexpr std::uint8_t kHostToSled = 0x01;
constexpr std::uint8_t kSledToHost = 0x02;
constexpr std::uint8_t kChannel1Offset = 0xE0;

// Command codes (before the one-channel rule).
namespace Command {
// channel 0
constexpr std::uint8_t kSystem = 0x01;  // data 0x05 identity, 0x04 read clock, 0x03 set clock
constexpr std::uint8_t kStartScan = 0x03;
constexpr std::uint8_t kStopScan = 0x04;
constexpr std::uint8_t kScanMode = 0x09;         // 0x00, mode
constexpr std::uint8_t kScanBeep = 0x0B;         // 0x00, enabled [, volume, tones]
constexpr std::uint8_t kBarcodeTypeMode = 0x15;  // 0x00, mode
constexpr std::uint8_t kEnginePower = 0x18;      // on [, minutes high, minutes low]
constexpr std::uint8_t kRfFrame = 0x20;
constexpr std::uint8_t kEmsr = 0x21;
constexpr std::uint8_t kOpticonInit = 0x23;
constexpr std::uint8_t kRfFrameNew = 0x39;
constexpr std::uint8_t kReadSetting = 0x3A;  // 0x01, 0x04: auto-off time
constexpr std::uint8_t kSam = 0x3C;
constexpr std::uint8_t kEmsrEmulated = 0x3E;
// channel 1
constexpr std::uint8_t kMsEnable = 0x00;
constexpr std::uint8_t kMsCardDataMode = 0x04;  // 0x00, mode
}  // namespace Command

namespace SystemFunction {
constexpr std::uint8_t kSetDate = 0x03;
constexpr std::uint8_t kGetDate = 0x04;
constexpr std::uint8_t kIdentity = 0x05;
}  // namespace SystemFunction

// Every command the library sends, by channel and code.
struct CommandEntry {
    int channel;
    std::uint8_t code;
    const char* purpose;
};
std::span<const CommandEntry> commandTable();

// What the splitter does with an incoming packet of a channel and code.
enum class Route {
    Event,         // to the event decoder
    Ignore,        // consumed, not used
    RfData,        // reader-chip data for the RF layer
    BarcodeFirst,  // first part of a barcode in parts
    BarcodePart,   // further part
    BarcodeLast,   // last part: the joined barcode becomes an event
    SamData,       // data of the secure module
    Reply,         // the reply to the command in progress
};
Route route(int channel, std::uint8_t code);

struct Address {
    int channel;
    std::uint8_t code;
};
// The channel and code a command is written with.
Address outgoing(int nChannels, int channel, std::uint8_t code);
// The logical channel and code of an incoming packet.
Address incoming(int nChannels, int channelIn, std::uint8_t code);

// N of the packet starting at `p` (at least 3 bytes).
inline std::size_t declaredLength(const std::uint8_t* p) { return static_cast<std::size_t>(p[1]) << 8 | p[2]; }

// Writes a command packet to `out` (room for kHeaderSize + data.size()
// bytes); answers its length. Data longer than kMaxDataLength is the
// caller's error.
std::size_t buildCommand(std::uint8_t* out, std::uint8_t code, std::uint8_t messageId,
                         std::span<const std::uint8_t> data);

// The error of a reply's status bytes for a command written with `channel`
// and `code`; none for status 0.
std::optional<LibError> statusError(std::uint8_t status, std::uint8_t secondStatus, int channel, std::uint8_t code);

}  // namespace VardaPacket
