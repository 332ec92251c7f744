// Bytes from the PN544 into its input parser: LLC frames (lengths, CRCs,
// headers), HCI fragments reassembled into messages, and target-discovered
// events. First byte: the piece size - 1; the rest is fed in pieces of that size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Tavrix/Library/rf/pn544.h"
#include "Tavrix/Library/rf/rf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    ++data;
    --size;
    rf::rfInit();
    pn544::pn544ResetForTesting();
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        if (pn544::pn544DataAvailable(std::span<const std::uint8_t>(data + at, n)) != n) __builtin_trap();
    }
    return 0;
}
