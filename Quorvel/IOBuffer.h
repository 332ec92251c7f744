#pragma once
// The buffer every codec function works on. Builders append at writePos and
// grow `data`; parsers read from readPos. For parsing, a caller puts its own
// copy of the received bytes in `data`, the packet's length in `size` and 0
// in readPos. Readers never look past `size` nor past the end of `data`.
#include <cstdint>
#include <vector>

struct IOBuffer {
    std::vector<std::uint8_t> data;
    std::uint32_t size = 0;      // bytes held
    std::uint32_t readPos = 0;   // parse position
    std::uint32_t writePos = 0;  // append position (equal to size while building)

    // End of the parsable bytes: size, but never past the bytes held.
    std::uint32_t end() const { return size < data.size() ? size : static_cast<std::uint32_t>(data.size()); }
    // Bytes left between readPos and end().
    std::uint32_t remaining() const { return readPos < end() ? end() - readPos : 0; }
};

// All fields to zero (and no bytes).
void InitIOBuffer(IOBuffer& buf);
// Releases the bytes and sets the other fields to zero.
void FreeIOBuffer(IOBuffer& buf);
