// Card memory into the TLV walk and on into records; and any payload built
// into a one-record message, wrapped and padded, reads back.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Sources/Nfc/CustomNdef.h"
#include "Sources/Nfc/VardaNdef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    VardaNdef::getReturnNfcCardValuesFromRawData(bytes);

    if (size <= 0xFFFF) {
        auto built = VardaNdef::generateNdefMessage(ContainerDict{CustomNdef::Bytes(data, data + size), "x/y"},
                                                    CustomNdef::NFCTypeNameFormat::media);
        if (!built) __builtin_trap();
        auto message = CustomNdef::getMessage(*built);
        if (!message || (*message)->records.size() != 1 || (*message)->records[0]->payload.size() != size)
            __builtin_trap();
        const auto memory = VardaNdef::addPaddingBytes(VardaNdef::wrapDataIntoTlv(*built, true), 16);
        auto values = VardaNdef::getReturnNfcCardValuesFromRawData(memory);
        if (built->size() <= 0xFFFF && (!values || values->size() != 1)) __builtin_trap();
    }
    return 0;
}
