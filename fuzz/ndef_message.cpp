// Outside bytes into the NDEF message parser (with flattening and record
// interpretation) and into the card memory TLV walk.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Sources/Nfc/CustomNdef.h"
#include "Sources/Nfc/VardaNdef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    if (auto message = CustomNdef::getMessage(bytes)) {
        // Every record lies within the bytes it came from.
        std::size_t total = 0;
        for (const auto& r : (*message)->records) total += r->type.size() + r->identifier.size() + r->payload.size();
        if (total > size) __builtin_trap();
        if (auto records = CustomNdef::getReturnPayloads({*message})) {
            if (auto strings = CustomNdef::getReturnStrings(*records))
                if (strings->size() != records->size()) __builtin_trap();
        }
    }

    VardaNdef::getReturnNfcCardValuesFromRawData(bytes);

    // Whatever is written must read back as one record.
    if (size <= 0xFFFF) {
        auto built = VardaNdef::generateNdefMessage(ContainerDict{CustomNdef::Bytes(data, data + size), "x/y"},
                                                    CustomNdef::NFCTypeNameFormat::media);
        if (!built) __builtin_trap();
        auto memory = VardaNdef::wrapDataIntoTlv(*built, true);
        auto message = CustomNdef::getMessage(*built);
        if (!message || (*message)->records.size() != 1 || (*message)->records[0]->payload.size() != size)
            __builtin_trap();
        auto values = VardaNdef::getReturnNfcCardValuesFromRawData(memory);
        if (size + 9 <= 0xFFFF && (!values || values->size() != 1)) __builtin_trap();
    }
    return 0;
}
