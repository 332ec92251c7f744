// Tag bytes into the NDEF message parser, the flattening of messages and
// the interpretation of records, as the phone's reader takes them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Sources/Nfc/CustomNdef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto message = CustomNdef::getMessage(bytes);
    if (!message) return 0;
    // Every record lies within the bytes it came from.
    std::size_t total = 0;
    for (const auto& r : (*message)->records) total += r->type.size() + r->identifier.size() + r->payload.size();
    if (total > size) __builtin_trap();
    // Two messages flatten like one that holds both lists of records.
    auto records = CustomNdef::getReturnPayloads({*message, *message});
    if (!records) return 0;
    // Records that cannot be interpreted are left out, but not all of them:
    // a list of records gives some dictionaries or none.
    if (auto strings = CustomNdef::getReturnStrings(*records))
        if (strings->size() > records->size() || strings->empty() != records->empty()) __builtin_trap();
    return 0;
}
