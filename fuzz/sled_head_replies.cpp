// Encrypted-head replies into the head exchange: a transport answers each
// head command with the fuzzer's bytes (the first byte picks the command and
// the length the transport claims), and the command layer must judge them
// against the bytes present. The simulated head reads the same bytes as a
// request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Simulator/Sled/SledHead.h"
#include "Simulator/Sled/SledModel.h"
#include "Tavrix/Library/link/EmsrCommands.h"

namespace {

std::vector<std::uint8_t> reply;
int claimed = 0;

const void* owner() {
    static const int tag = 0;
    static const bool registered = [] {
        emsrSetCallbacks(&tag, [](std::span<const std::uint8_t>, std::uint8_t* out, std::size_t capacity, int) {
            std::copy_n(reply.begin(), std::min(reply.size(), capacity), out);
            return claimed;
        });
        return true;
    }();
    (void)registered;
    return &tag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    reply.assign(data + 1, data + size);
    // Mostly the true length; sometimes a claim past it (up to the buffer and beyond).
    claimed = (pick & 0x80) ? static_cast<int>(reply.size()) + (pick & 0x0F) * 64 : static_cast<int>(reply.size());

    std::uint32_t version = 0;
    int firmware = 0;
    std::vector<std::uint8_t> record;
    switch (pick & 0x07) {
    case 0: emsrGetKeyVersion(owner(), 2, &version); break;
    case 1: emsrGetFirmwareVersion(owner(), &firmware); break;
    case 2: emsrGetMaskedData(owner(), &record); break;
    case 3: emsrSetEncryption(owner(), 2, 1, {}); break;
    case 4: emsrLoadKey(owner(), std::vector<std::uint8_t>(71, 0x2B)); break;
    default: {
        sim::SledHead head(2015, sim::SledConfig::defaultHeadKey());
        head.answer(reply);
        head.answer(reply);
        break;
    }
    }
    return 0;
}
