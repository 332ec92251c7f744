#pragma once
// Wire constants of the qRF reader's attribute-value packets: a 10-byte
// header, then attribute-value pairs (AVPs) of a 6-byte head and a value.
// Every multi-byte field is big-endian.
#include <cstddef>
#include <cstdint>

namespace qv {

// Header: marker u16, message id u16, vendor number u32, total length u16.
inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::uint16_t kRequestMarker = 0x8001;
inline constexpr std::uint16_t kResponseMarker = 0x0001;
inline constexpr std::uint32_t kVendorNumber = 0x00005358;

// AVP head: reserved u16 (0), length u16 (head + value), type u16.
inline constexpr std::size_t kAvpHeadSize = 6;

// Command codes (value of the command AVP).
inline constexpr std::uint16_t kCommandInventory = 19;
inline constexpr std::uint16_t kCommandFirmwareRelease = 124;

// AVP types.
enum AvpType : std::uint16_t {
    kAvpCommand = 1,           // u16, AVP length 8; first AVP of every packet
    kAvpStatus = 2,            // i16, AVP length 8; 0 = success
    kAvpTagIdLength = 15,      // i16, bytes of the tag ID
    kAvpTimestamp = 16,        // two u32 words, AVP length 14
    kAvpTagId = 17,            // the tag ID bytes
    kAvpTagType = 18,          // i16, 0 to 5
    kAvpReadPoint = 34,        // text with its NUL, at most 5 bytes
    kAvpRssiOption78 = 78,     // u16 0, inventory with signal strength
    kAvpRssiOption80 = 80,     // u16 0, inventory with signal strength
    kAvpFirmwareRelease = 92,  // text, up to 200 bytes read
    kAvpRssiOption103 = 103,   // u16 1, inventory with signal strength
    kAvpLogicalSource = 251,   // text with its NUL, at most 30 bytes
};

// Text limits of the parse.
inline constexpr std::size_t kMaxLogicalSource = 30;
inline constexpr std::size_t kMaxReadPoint = 5;
inline constexpr std::size_t kMaxFirmwareText = 200;
inline constexpr std::size_t kFirmwareTextShown = 20;

// Result codes of the codec.
inline constexpr int kResultOk = 0;
inline constexpr int kResultNoStatus = 1;      // inventory answer without status AVP
inline constexpr int kResultBadAvp = -3;       // missing or malformed AVP
inline constexpr int kResultBuildFailed = -6;  // request could not be built
inline constexpr int kResultBadPacket = -7;    // too short, bad header or command

// Texts of a failed firmware-release parse.
inline constexpr const char* kErrorPrefix = "Err.";
inline constexpr const char* kErrorCheckHeader = "ChkHeader";
inline constexpr const char* kErrorCheckCommand = "ChkCommand";
inline constexpr const char* kErrorAvp = "Err. AVP";

// Accessory protocol of the reader.
inline constexpr const char* kReaderProtocol = "com.quorvel.rfid.protocol";

}  // namespace qv
