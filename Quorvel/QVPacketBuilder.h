#pragma once
// Builders of request packets. Each appends at writePos, advances size and
// writePos by the bytes appended and answers 1, or 0 when memory could not be
// had (the buffer is then unusable).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Quorvel/IOBuffer.h"

// The message-id counter shared by every reader object for the life of the
// process: starts at 0, taken and incremented by each header written, wraps
// after 65535.
extern std::atomic<std::uint16_t> CommandID;

// The header: marker, the next message id, vendor number, total length 0.
int makeHeaderAVP(IOBuffer& buf, std::uint16_t marker);
// AVP type 1, length 8, the command code.
int addCommandAVP(IOBuffer& buf, std::uint16_t command);
// AVP length 8 with the u16 value.
int addShortAVP(IOBuffer& buf, const std::uint16_t* value, std::uint16_t type);
// AVP length 10 with the u32 value.
int addIntAVP(IOBuffer& buf, const std::uint32_t* value, std::uint16_t type);
// AVP length count + 6 with the bytes.
int addDataAVP(IOBuffer& buf, const std::uint8_t* bytes, std::size_t count, std::uint16_t type);
// AVP with the text and its NUL, but at most 30 bytes: a text of 30 or more
// characters is cut to 30 bytes without NUL.
int addStringAVP(IOBuffer& buf, std::string_view text, std::uint16_t type);
// The single byte 0xAB (no AVP head).
int addAbortAVP(IOBuffer& buf);
// Writes size into the header's total length.
void FixPacketLength(IOBuffer& buf);
