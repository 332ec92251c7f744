// Parsing a full-size inventory answer: 10000 bytes hold 134 tags with
// 12-byte EPCs, as the simulated reader writes them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Simulator/Reader/ReaderWire.h"

namespace {

// Builds one synthetic inventory answer and times two ways of consuming it: a direct parse into a
// record vector, and a reader object fed piece by piece. Both runs use the same 134-tag bytes,
// made once before timing. Tags differ only in the last two EPC bytes, which carry the index high
// byte first, so tag 133 ends in 00 85. The tag count is checked after the loop, so a wrong parse
// fails the run.
std::vector<std::uint8_t> fullAnswer(int tags) {
    sim::AnswerWriter w(1);
    w.u16(1, 19);
    for (int i = 0; i < tags; ++i) {
        std::vector<std::uint8_t> epc = {
            0xE2, 0x80, 0x11, 0x60, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        const std::uint8_t stamp[8] = {0, 0, 0, 1, 0, 0, 0, 2};
        w.text(251, "Source_0").text(34, "Ant1").bytes(16, stamp).u16(18, 1).u16(15, 12).bytes(17, epc);
    }
    w.u16(2, 0);
    return w.finish();
}

void BM_ParseFullInventoryAnswer(benchmark::State& state) {
    const auto answer = fullAnswer(134);
    if (answer.size() > 10000) state.SkipWithError("answer larger than the accumulator");
    std::vector<TagRecord> records;
    int count = 0;
    for (auto _ : state) {
        // The vector and the count are reused across iterations, so the check after the loop sees
        // the last parse.
        const int status = QVRFID_ResponseInventory(answer, records, count);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(records.data());
    }
    if (count != 134) state.SkipWithError("not every tag parsed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
    state.counters["tags"] = count;
    state.counters["bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_ParseFullInventoryAnswer);

// The reader object's path: the answer arriving in 1024-byte reads,
// framed, parsed and posted.
void BM_ReceiveFullInventoryAnswer(benchmark::State& state) {
    const auto answer = fullAnswer(134);
    auto reader = QuorvelRfidClass::init();
    for (auto _ : state) {
        reader->QVRFIDQueryInventory("Source_0", 0);
        // The last read carries just the remainder, so accumulate is never pointed past the end of
        // the answer.
        for (std::size_t at = 0; at < answer.size(); at += 1024)
            reader->accumulate(answer.data() + at, std::min<std::size_t>(1024, answer.size() - at));
        benchmark::DoNotOptimize(reader->TagNum());
    }
    if (reader->TagNum() != 134) state.SkipWithError("not every tag parsed");
}
BENCHMARK(BM_ReceiveFullInventoryAnswer);

}  // namespace
