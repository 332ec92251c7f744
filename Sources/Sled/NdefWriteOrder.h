#pragma once
// The order in which the card writers put an NDEF image on a card, so that a
// card torn away in the middle holds its old message, an empty one or the new
// one, never a cut one (the write procedure of the NFC Forum tag operation
// specifications): first the units up to the NDEF Message TLV's length with
// that length 0, kept in its final form (the 3-byte FF form stays FF 00 00)
// so the message does not move; then the rest of the image; then the units
// of the length with the real length.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct NdefWriteStep {
    std::size_t firstUnit;            // the unit of the image the bytes start at
    std::vector<std::uint8_t> bytes;  // whole units
};

// The steps for `image` (whole units of `unit` bytes) whose NDEF Message TLV
// begins at `tlvAt`. An image without that TLV there is one step, as it is.
std::vector<NdefWriteStep> ndefWriteSteps(std::span<const std::uint8_t> image, std::size_t tlvAt, std::size_t unit);
