// The simulated NFC field's reading of host text: hexadecimal into bytes,
// and bytes into the records of one NDEF message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Simulator/Nfc/NdefWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = sim::bytesFromHex(text, problem)) {
        if (bytes->size() * 2 > size) __builtin_trap();
        sim::splitNdefMessage(*bytes, problem);
    }
    // The same input as message bytes: the records never hold more than it.
    problem.clear();
    if (auto message = sim::splitNdefMessage(std::span(data, size), problem)) {
        std::size_t total = 0;
        for (const auto& r : message->records) total += r.type.size() + r.identifier.size() + r.payload.size();
        if (total > size || message->records.empty()) __builtin_trap();
    } else if (problem.empty()) {
        __builtin_trap();
    }
    return 0;
}
