// The adapter's hot paths: the cost of one notification against the length
// of the line collected so far, and the main queue's latency while a scale
// streams weights at 20 Hz through the simulated adapter (real clock).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Adapter/AdapterSimulator.h"
#include "Sources/Adapter/BlueSnapSmart.h"
#include "Sources/Adapter/BlueSnapSmartLines.h"

namespace {

// One 16-byte notification that does not end the line, with `pending`
// bytes already collected. The buffer is set back to that length every
// 64 notifications, outside the timing.
void BM_NotificationAgainstPendingLength(benchmark::State& state) {
    const auto pending = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> prefill(pending, '7');
    const std::string text = "ST,GS,  0012.50 ";
    const std::vector<std::uint8_t> chunk(text.begin(), text.end());
    BlueSnapSmartLineBuffer buffer;
    buffer.append(prefill);
    int sinceReset = 0;
    for (auto _ : state) {
        auto outcome = buffer.append(chunk);
        benchmark::DoNotOptimize(outcome);
        if (++sinceReset == 64) {
            state.PauseTiming();
            buffer.clear();
            buffer.append(prefill);
            sinceReset = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_NotificationAgainstPendingLength)->Arg(0)->Arg(256)->Arg(1024)->Arg(2048)->Arg(3000);

// The notification that ends a line of `pending` bytes: the line is cut,
// turned into a weight reading and its payload written.
void BM_LineEndingNotification(benchmark::State& state) {
    const auto pending = static_cast<std::size_t>(state.range(0));
    std::string line(pending, ' ');
    line.append("12.50 kg");
    const std::vector<std::uint8_t> head(line.begin(), line.end());
    const std::vector<std::uint8_t> tail{'\r', '\n'};
    const std::optional<std::string> pattern = std::string("([0-9.]+)\\s*(kg)");
    BlueSnapSmartLineBuffer buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer.append(head);
        state.ResumeTiming();
        auto outcome = buffer.append(tail);
        for (const auto& l : outcome.lines) benchmark::DoNotOptimize(lineResponsePayload(readingFromLine(l, pattern)));
    }
}
BENCHMARK(BM_LineEndingNotification)->Arg(0)->Arg(256)->Arg(1024)->Arg(4000);

// The time from handing a block to the main queue to its running, while
// the scale streams "ST,GS,  12.50 kg" lines at 20 Hz in 20-byte
// notifications to a connected adapter device with a weight pattern.
void BM_MainQueueLatencyWhileStreaming(benchmark::State& state) {
    Dispatch::Clock::useReal();
    auto adapter = sim::AdapterSimulator::create();
    adapter->setWeightLine("ST,GS,  12.50 kg");
    auto device = BlueSnapSmart::init("BlueSnap-0001", DeviceType::BlueSnapSmart);
    device->setScaleWeightPattern("([0-9.]+)\\s*(kg)");
    std::atomic<bool> connected{false};
    std::atomic<int> code{1};
    std::thread caller([&] {
        code = device->connect().code;
        connected = true;
    });
    Dispatch::runMainQueueUntil([&] { return connected.load(); }, std::chrono::seconds(10));
    caller.join();
    if (code != 0) {
        state.SkipWithError("the adapter did not connect");
        return;
    }
    adapter->setStreamRate(20);
    Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(200));

    for (auto _ : state) {
        std::atomic<bool> ran{false};
        std::chrono::steady_clock::time_point at;
        const auto posted = std::chrono::steady_clock::now();
        Dispatch::Queue::main().async([&] {
            at = std::chrono::steady_clock::now();
            ran = true;
        });
        if (!Dispatch::runMainQueueUntil([&] { return ran.load(); }, std::chrono::seconds(5))) {
            state.SkipWithError("the main queue did not run the block");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(at - posted).count());
        // Spread the samples over the stream's period.
        Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(7));
    }
    adapter->setStreamRate(0);
    const Result last = device->read(ReadMode::Last, ReadType::None);
    if (last.text.find("12.50") == std::string::npos) state.SkipWithError("no weight arrived");
    device->disconnect();
    Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100));
}
BENCHMARK(BM_MainQueueLatencyWhileStreaming)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
