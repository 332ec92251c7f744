// Reader answers into the packet parsers and into the reader object's
// response framing (bytes arriving in chunks, accumulated until whole).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Quorvel/Quorvel.h"

// The first byte picks the command asked and the chunk size of the framing;
// the rest is the answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
    if (inputSize == 0) return 0;
    const std::uint8_t selector = input[0];
    const std::uint8_t* data = input + 1;
    const std::size_t size = inputSize - 1;
    const std::span<const std::uint8_t> bytes(data, size);
    QVRFID_verifyPacketLen(bytes);

    std::vector<TagRecord> records;
    int count = 0;
    QVRFID_ResponseInventory(bytes, records, count);
    if (count != static_cast<int>(records.size())) __builtin_trap();
    for (const auto& r : records)
        if (r.idLength < 1 || r.idLength > 64) __builtin_trap();

    std::string text;
    QVRFID_ResponseFirmwareRelease(bytes, text);
    if (text.size() > 20) __builtin_trap();

    // The same bytes as a parse buffer whose size claims more than it holds.
    IOBuffer buf;
    buf.data.assign(data, data + size);
    buf.size = 0xFFFF;
    buf.readPos = size > 18 ? 18 : 0;
    ParsedTagList list;
    getIDsAVP(buf, list);

    // Framing: the answer arriving in chunks, three times over, so that an
    // answer declaring more than the accumulator holds can be dropped whole
    // and what follows it resynchronised.
    auto reader = QuorvelRfidClass::init();
    if (selector & 1) {
        reader->QVRFIDQueryInventory("Source_0", 0);
    } else {
        reader->QVRFIDQueryFirmwareRelease();
    }
    const std::size_t chunk = 1 + (selector >> 1) * 8;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t at = 0; at < size; at += chunk) {
            reader->accumulate(data + at, at + chunk < size ? chunk : size - at);
            if (reader->lenGlobalRxBuff() > QuorvelRfidClass::kGlobalRxBufferSize) __builtin_trap();
            if (reader->rxDiscarding() > 0xFFFF) __builtin_trap();
        }
    }
    return 0;
}
