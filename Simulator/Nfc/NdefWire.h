#pragma once
// The simulated phone's own reading of a tag's NDEF data, written from the
// NFC Forum record layout alone: hexadecimal text into bytes, and the bytes
// of one NDEF message into the records the platform hands its reading
// session.
//
// The split is the platform's, so it is strict where the record format is:
// every record lies whole within the bytes and nothing follows the last one;
// MB is set on the first record only and ME on the last only; an empty
// record (TNF 0) has no type, ID or payload; an unknown record (TNF 5) has
// no type. Chunks are joined: a record with CF set is followed by chunks of
// TNF 6 ("unchanged") without type or ID, the last of them with CF clear,
// and they come out as one record with the first chunk's TNF, type and ID
// and all their payloads in order. TNF 6 outside such a run is refused.
// TNF 7 (reserved) is passed on as it stands. A message needs at least one
// record.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CoreNFC/NFCNDEFReaderSession.h"

namespace sim {

// The bytes written as hexadecimal digits (either letter case) with blanks
// (spaces, tabs, line breaks) anywhere. None, with the reason in `problem`,
// for any other character or an odd number of digits.
std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text, std::string& problem);

// The records of one NDEF message; none, with the reason in `problem`, when
// the bytes are not one well-formed message.
std::optional<CoreNFC::NFCNDEFMessage> splitNdefMessage(std::span<const std::uint8_t> bytes, std::string& problem);

}  // namespace sim
