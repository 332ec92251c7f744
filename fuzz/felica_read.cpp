// A FeliCa card's answers into the block read. First byte: the number of
// blocks asked for; the rest is the answer as the chip driver leaves it
// (response code, IDm, status flags, block count, blocks).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tavrix/Library/rf/felica.h"
#include "Tavrix/Library/rf/rf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int asked = data[0] % 16;
    const std::vector<std::uint8_t> answer(data + 1, data + size);
    rf::rfInit();
    const int index = rf::rfNextCardIndex();
    rf::rfUpdateCard(index, [](rf::Card& c) {
        c.protocol = rf::kProtocolFelica;
        c.setUid(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    });
    rf::rfSetHooks(
        [&answer](int, std::span<const std::uint8_t>, int, std::vector<std::uint8_t>& out) {
            out = answer;
            return 0;
        },
        nullptr);
    int count = asked;
    std::vector<std::uint8_t> blocks;
    if (rf::felicaRead(index, 0x0900, 0, &count, blocks) == 0) {
        if (count < 0 || count > asked || blocks.size() != static_cast<std::size_t>(count) * 16) __builtin_trap();
    }
    rf::rfSetHooks(nullptr, nullptr);
    return 0;
}
