// Writing payloads and the containment test of the "Unique" read mode, on
// payloads of a growing number of scanned items.
#include <benchmark/benchmark.h>

#include <string>

#include "Sources/Common/Utilities.h"

namespace {

PayloadItem scan(int64_t i) {
    return {{{"type", "Barcode"}, {"data", "40063813" + std::to_string(10000 + i)}, {"barcodeType", "EAN13"}}};
}

Payload payloadOf(int64_t items) {
    Payload payload;
    for (int64_t i = 0; i < items; ++i) payload.push_back(scan(i));
    return payload;
}

void BM_CreateJSONFromPayload(benchmark::State& state) {
    const Payload payload = payloadOf(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(createJSONFromPayload(payload));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateJSONFromPayload)->Arg(10)->Arg(100)->Arg(1000);

// A new scan that the payload does not hold yet: the whole payload is
// searched, the usual case while items are collected.
void BM_ContainsNewItem(benchmark::State& state) {
    const Payload payload = payloadOf(state.range(0));
    const PayloadItem item = scan(-1);
    for (auto _ : state) benchmark::DoNotOptimize(dictionaryArrayContainsDictionary(payload, item));
}
BENCHMARK(BM_ContainsNewItem)->Arg(10)->Arg(100)->Arg(1000);

// A repeated scan of the first item.
void BM_ContainsHeldItem(benchmark::State& state) {
    const Payload payload = payloadOf(state.range(0));
    const PayloadItem item = scan(0);
    for (auto _ : state) benchmark::DoNotOptimize(dictionaryArrayContainsDictionary(payload, item));
}
BENCHMARK(BM_ContainsHeldItem)->Arg(10)->Arg(100)->Arg(1000);

// A whole "Unique" read of N new scans, each tested against what was
// collected before it: by writing the whole payload for every scan, as the
// containment test alone does, and through the collection, which keeps each
// item's compared text.
void BM_CollectUniqueByPayloadText(benchmark::State& state) {
    for (auto _ : state) {
        Payload payload;
        for (int64_t i = 0; i < state.range(0); ++i) {
            const PayloadItem item = scan(i);
            if (!dictionaryArrayContainsDictionary(payload, item)) payload.push_back(item);
        }
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_CollectUniqueByPayloadText)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CollectUnique(benchmark::State& state) {
    for (auto _ : state) {
        CollectedItems collected;
        for (int64_t i = 0; i < state.range(0); ++i) collected.appendUnique(scan(i));
        benchmark::DoNotOptimize(collected.payload());
    }
}
BENCHMARK(BM_CollectUnique)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
