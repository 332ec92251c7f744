// Answers of the iCLASS SE module: into its receive buffer as the sled's
// events deliver them, and each through the dispatcher's handling (node,
// status word, BER-TLVs, the RF exchange requests it serves with no chip to
// answer them). Input: answers, each after a 2-byte length (high byte first).
#include <cstddef>
#include <cstdint>
#include <span>

#include "Tavrix/Library/rf/iClassLink.h"
#include "Tavrix/Library/rf/rf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rf::rfSetHooks(nullptr, nullptr);
    sam::resetForTesting();
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>((std::size_t{data[at]} << 8) | data[at + 1], size - at - 2);
        const std::span<const std::uint8_t> answer(data + at + 2, length);
        at += 2 + length;
        iClassDataAvailable(answer.data(), answer.size());
        sam::Bytes out;
        const std::optional<int> result = sam::handleAnswer(answer, &out);
        if (result && *result >= 0 && static_cast<std::size_t>(*result) != out.size()) __builtin_trap();
        if (out.size() > answer.size()) __builtin_trap();
    }
    return 0;
}
