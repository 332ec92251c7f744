// The adapter's hot paths: the cost of one notification against the length
// of the line collected so far, and the time a line takes from the scale to
// the device while the scale streams at 20 Hz through the simulated adapter
// (real clock).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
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

// An adapter device that notes when each probe line ("... #<n>") reaches it.
class TimedDevice : public BlueSnapSmart {
public:
    using BlueSnapSmart::BlueSnapSmart;
    void scheduleScriptEventIfConfigured(const std::string& /*type*/, const std::string& data) override {
        const std::size_t hash = data.find('#');
        if (hash == std::string::npos) return;
        deliveredAt = std::chrono::steady_clock::now();
        delivered = std::stoul(data.substr(hash + 1));
    }
    std::atomic<unsigned long> delivered{0};
    std::chrono::steady_clock::time_point deliveredAt;  // written and read on the main thread
};

// The time from the scale's writing a line to the line's delivery by the
// adapter device on the main queue (the whole road: the simulated adapter,
// the Bluetooth stand-in's notifications, the main queue, framing and the
// weight pattern), while the scale also streams its weight line at 20 Hz in
// 20-byte notifications. Mean as the time, the worst case as a counter.
// Arg 0: an ordinary weight pattern; arg 1: one that backtracks without end
// on the streamed lines.
void BM_LineLatencyWhileStreaming(benchmark::State& state) {
    Dispatch::Clock::useReal();
    const bool runaway = state.range(0) == 1;
    auto adapter = sim::AdapterSimulator::create();
    adapter->setWeightLine(runaway ? std::string(30, 'a') : std::string("ST,GS,  12.50 kg"));
    auto device = std::make_shared<TimedDevice>("BlueSnap-0001", DeviceType::BlueSnapSmart);
    device->setScaleWeightPattern(runaway ? "((((((((((a*)*)*)*)*)*)*)*)*)*)*c" : "([0-9.]+)\\s*(kg)( #[0-9]+)?");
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

    unsigned long probe = 0;
    double worst = 0;
    for (auto _ : state) {
        const unsigned long n = ++probe;
        const auto written = std::chrono::steady_clock::now();
        adapter->push("ST,GS,  12.50 kg #" + std::to_string(n));
        if (!Dispatch::runMainQueueUntil([&] { return device->delivered.load() == n; }, std::chrono::seconds(5))) {
            state.SkipWithError("the line was not delivered");
            break;
        }
        const double latency = std::chrono::duration<double>(device->deliveredAt - written).count();
        worst = std::max(worst, latency);
        state.SetIterationTime(latency);
        // Spread the probes over the stream's period.
        Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(7));
    }
    state.counters["worst_us"] = worst * 1e6;
    adapter->setStreamRate(0);
    device->disconnect();
    Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100));
}
BENCHMARK(BM_LineLatencyWhileStreaming)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace
