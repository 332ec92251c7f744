// Reading NDEF data: a 1 KiB tag (Text, URI and MIME records) from its
// bytes to record dictionaries, the same as card memory, and a 64 KiB
// message of empty records, which the flattening drops one by one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Sources/Nfc/CustomNdef.h"
#include "Sources/Nfc/VardaNdef.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, std::uint8_t header, const std::string& type, const Bytes& payload) {
    out.push_back(header);
    out.push_back(static_cast<std::uint8_t>(type.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

// Short records of 200-byte payloads until the message is about 1 KiB.
Bytes tagOf1KiB() {
    Bytes tag;
    std::size_t last = 0;
    for (int i = 0; tag.size() < 1024 - 210; ++i) {
        Bytes payload(200, static_cast<std::uint8_t>('a' + i));
        std::string type = "text/plain";
        std::uint8_t tnf = 2;
        if (i % 3 == 0) {
            type = "T";
            tnf = 1;
            payload[0] = 0x02;  // UTF-8, language "en"
            payload[1] = 'e';
            payload[2] = 'n';
        } else if (i % 3 == 1) {
            type = "U";
            tnf = 1;
            payload[0] = 0x04;  // https://
        }
        last = tag.size();
        append(tag, static_cast<std::uint8_t>((i == 0 ? 0x80 : 0x00) | 0x10 | tnf), type, payload);
    }
    tag[last] |= 0x40;  // ME
    return tag;
}

std::size_t readAsTag(const Bytes& bytes) {
    auto message = CustomNdef::getMessage(bytes);
    auto records = CustomNdef::getReturnPayloads({*message});
    auto strings = CustomNdef::getReturnStrings(*records);
    return strings ? strings->size() : 0;
}

void BM_Tag1KiB(benchmark::State& state) {
    const Bytes tag = tagOf1KiB();
    for (auto _ : state) benchmark::DoNotOptimize(readAsTag(tag));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tag.size()));
}
BENCHMARK(BM_Tag1KiB);

void BM_CardMemory1KiB(benchmark::State& state) {
    const Bytes memory = VardaNdef::addPaddingBytes(VardaNdef::wrapDataIntoTlv(tagOf1KiB(), true), 16);
    for (auto _ : state) benchmark::DoNotOptimize(VardaNdef::getReturnNfcCardValuesFromRawData(memory));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * memory.size()));
}
BENCHMARK(BM_CardMemory1KiB);

void BM_EmptyRecords64KiB(benchmark::State& state) {
    Bytes message;
    while (message.size() + 3 <= 64 * 1024) append(message, message.empty() ? 0x90 : 0x10, "", {});
    message[message.size() - 3] |= 0x40;  // ME
    for (auto _ : state) benchmark::DoNotOptimize(readAsTag(message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (message.size() / 3)));
}
BENCHMARK(BM_EmptyRecords64KiB);

}  // namespace
