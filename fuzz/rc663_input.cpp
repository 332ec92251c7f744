// Bytes from the RC663 firmware: the frame cutter (fed in pieces the input
// chooses) and, for each card detection it cuts, the card set-up from the
// detection's payload (with no chip to answer the set-up's exchanges).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tavrix/Library/rf/rc663.h"
#include "Tavrix/Library/rf/rf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    ++data;
    --size;
    RC663Input input;
    std::vector<RC663Frame> frames;
    for (std::size_t at = 0; at < size; at += piece) {
        input.feed(std::span<const std::uint8_t>(data + at, std::min(piece, size - at)), frames);
        if (input.held() > RC663Input::kCapacity) __builtin_trap();
    }
    rf::rfSetHooks(nullptr, nullptr);
    for (const RC663Frame& frame : frames) {
        if (frame.payload.size() > RC663Input::kCapacity) __builtin_trap();
        if (!(frame.kind & 0x80)) continue;
        rf::rfInit();
        rc663InitCard(0, frame.status, frame.payload);
        const rf::Card card = rf::rfCard(0);
        if (card.uidLen < 0 || card.uidLen > static_cast<int>(rf::kUidCapacity)) __builtin_trap();
    }
    return 0;
}
