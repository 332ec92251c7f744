#pragma once
// Framing check and parsers of the reader's responses. Result codes: 0
// success, the reader's status, 1 an inventory answer without status, -3 a
// missing or malformed AVP, -7 a packet too short or a failed header or
// command check (QVProtocol.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Quorvel/IOBuffer.h"
#include "Quorvel/ParsedTagList.h"
#include "Quorvel/TagRecord.h"

// The tag list of an inventory response, from readPos (just after the
// command AVP) to the packet end. Tags collected before a failure stay in
// `list`. Answers the last status (1 when none), or -3.
int getIDsAVP(IOBuffer& buf, ParsedTagList& list);

// 0 when the bytes are exactly one whole response (at least 10 bytes,
// response marker, vendor number, total length equal to the count), else 1.
int QVRFID_verifyPacketLen(std::span<const std::uint8_t> bytes);
// The whole length the response header at the start of the bytes declares;
// 0 when fewer than a header's bytes are there or the header is not valid.
int QVRFID_declaredPacketLen(std::span<const std::uint8_t> bytes);

// Parses a firmware-release response: answers the status and puts into
// `text` the first 20 characters of the release, or an error text
// ("Err.ChkHeader", "Err.ChkCommand", "Err. AVP"). Fewer than 10 bytes:
// -7 and `text` untouched.
int QVRFID_ResponseFirmwareRelease(std::span<const std::uint8_t> bytes, std::string& text);

// Parses an inventory response: answers the status, stores the number of
// tags in recordCount and the tags in `records` (emptied first; filled
// when recordCount is above 0). Tags read before a failure are kept.
int QVRFID_ResponseInventory(std::span<const std::uint8_t> bytes, std::vector<TagRecord>& records, int& recordCount);
