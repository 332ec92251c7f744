#pragma once
// Readers of a parse buffer (see IOBuffer.h). Nothing here reads past the
// packet's end: an AVP whose length is below its 6-byte head, or whose value
// ends past the packet, is malformed and gets the reader's failure value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/IOBuffer.h"

// Fewer than 10 bytes after readPos, a marker other than the response's, or
// another vendor number: 0. Else the total length, readPos past the header.
int checkHeader(IOBuffer& buf);
int checkHeader2(IOBuffer& buf);
// Fewer than 4 bytes after readPos, or a reserved word other than 0: 0 and
// readPos unchanged. Else the AVP length, readPos past reserved and length.
int checkAVPHeader(IOBuffer& buf);
// 1 when the AVP at readPos is a command AVP (length 8, type 1, inside the
// packet) with that code, readPos past it; else 0.
int CheckCommand(IOBuffer& buf, std::uint16_t command);
// Type of the AVP at readPos (nothing moved); -1 when no AVP head fits.
int ShowAVP(const IOBuffer& buf);
// Message id; -1 when the packet is shorter than 10 bytes.
int GetCommandID(const IOBuffer& buf);
// Command code of the first AVP; -1 when the packet is shorter than 18 bytes.
int GetCommand(const IOBuffer& buf);
// Length field of the AVP after the command AVP; -1 when shorter than 22 bytes.
int GetIDLength_QueryAck(const IOBuffer& buf);

// Value getters: the AVP at readPos. On success readPos moves past what was
// read; after a failure only the failure value counts.
// AVP length 8 of that type: the value as i16; else -3.
int getShortAVP(IOBuffer& buf, std::uint16_t type);
// AVP length 10 of that type: the value as i32; else -3.
std::int32_t getIntAVP(IOBuffer& buf, std::uint16_t type);
// Status AVP (type 2, with a 2-byte value): the status as i16; else -3.
int getAVPStatus(IOBuffer& buf);
// Text AVP of that type, value at most `max` bytes and holding a NUL within
// them: the text up to its NUL; readPos past the head and past the text and
// its NUL (not by the AVP's length). Else nothing.
std::optional<std::string> getStringAVP(IOBuffer& buf, std::uint16_t type, std::size_t max);
// Data AVP of that type: a copy of its value, at most `max` bytes long
// except for type 17 (tag ID), taken whatever its length. Else nothing.
std::optional<std::vector<std::uint8_t>> getDataAVP(IOBuffer& buf, std::uint16_t type, std::size_t max);
// As getDataAVP without a maximum; only type 17 gives a value.
std::optional<std::vector<std::uint8_t>> getDataAVPCompact(IOBuffer& buf, std::uint16_t type);
// AVP length 14 of that type: low half the first u32 word, high half the
// second. Else all ones.
std::uint64_t getTimeStampAVP(IOBuffer& buf, std::uint16_t type);
