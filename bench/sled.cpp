// The sled library's hot paths: a barcode event from the simulated sled's
// write to the delegate call (real clock), and the packet splitter on a
// stream of mixed packets.
#include <benchmark/benchmark.h>

#include <atomic>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Sled/SledSimulator.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/VardaPacketSplitter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Times barcode delivery through the connected library, and packet splitting on its own. For
// delivery, the delegate's atomic counters are what the benchmark polls while it runs the main
// queue: state must reach 2 before scanning is set up, and the barcode count must rise after a
// scan. For splitting, a prebuilt stream is cut into chunks and fed to the splitter, with a sink
// that counts or drops what comes out.
struct Counter : TavrixDelegate {
    std::atomic<int> barcodes{0};
    std::atomic<int> state{0};
    bool barcodeData(const Text&, int) override {
        ++barcodes;
        return true;
    }
    bool connectionState(int s) override {
        state = s;
        return true;
    }
};

void BM_BarcodeEventLatency(benchmark::State& state) {
    Dispatch::Clock::useReal();
    auto counter = std::make_shared<Counter>();
    Tavrix& tavrix = Tavrix::sharedDevice();
    tavrix.addDelegate(counter);
    auto sled = sim::SledSimulator::create();
    sled->attach();
    tavrix.connect();
    if (!Dispatch::runMainQueueUntil([&] { return counter->state == 2; }, std::chrono::seconds(10))) {
        state.SkipWithError("the sled did not connect");
        return;
    }
    tavrix.barcodeSetTypeMode(1, nullptr);
    tavrix.barcodeSetScanMode(1, nullptr);
    tavrix.barcodeStartScan(nullptr);
    for (auto _ : state) {
        // The count is taken before the scan, so a delivery that comes at once still counts as new
        // and the wait below cannot miss it.
        const int before = counter->barcodes;
        sled->scan("4006381333931");
        if (!Dispatch::runMainQueueUntil([&] { return counter->barcodes > before; }, std::chrono::seconds(5))) {
            state.SkipWithError("barcode not delivered");
            break;
        }
    }
    tavrix.disconnect();
    sled->detach();
    // The condition is never true, so this runs the main queue for the full 100 ms, giving work
    // queued by the disconnect and detach time to run.
    Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100));
}
BENCHMARK(BM_BarcodeEventLatency)->Unit(benchmark::kMicrosecond);

// The six-byte header holds the payload length high byte first, without the header itself: 60
// bytes under code 0x27 give 00 00 3C 27 02 00. Two length bytes limit a payload to 65535.
Bytes packet(std::uint8_t code, const Bytes& payload) {
    Bytes p{0x00, std::uint8_t(payload.size() >> 8), std::uint8_t(payload.size()), code, 0x02, 0x00};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct NullSink : VardaPacketSplitter::Sink {
    std::size_t events = 0, replies = 0;
    void onEvent(Bytes) override { ++events; }
    void onReply(std::span<const std::uint8_t>) override { ++replies; }
    void onRfData(Bytes) override {}
    void onSamData(std::span<const std::uint8_t>) override {}
};

void BM_SplitterMixedStream(benchmark::State& state) {
    // Replies, barcodes whole and in parts, button events, ignored packets.
    Bytes stream;
    // One round is eight packets with 130 payload bytes and 48 header bytes, 178 in all, so forty
    // rounds make 7120 bytes.
    for (int i = 0; i < 40; ++i) {
        const auto add = [&](const Bytes& p) { stream.insert(stream.end(), p.begin(), p.end()); };
        add(packet(0x15, {0x00, 0x00, 0x01}));
        add(packet(0x05, {0x00, 0x00, 'B', '4', '0', '0', '6', '3', '8', '1', '3', '3', '3', '9', '3', '1'}));
        add(packet(0x06, {0x00, 0x00, 0x01}));
        add(packet(0x26, {0x00, 0x00, 'T', 'A', 'B', 'C'}));
        add(packet(0x27, Bytes(60, 'x')));
        add(packet(0x28, {'Z'}));
        add(packet(0x1E, {0x01}));
        add(packet(0x21, Bytes(40, 0x00)));
    }
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    NullSink sink;
    VardaPacketSplitter splitter;
    Bytes held;
    held.reserve(8192);
    for (auto _ : state) {
        // Chunk edges ignore packet edges: at 64 bytes the stream takes 112 chunks, the last of 16
        // bytes, while at 4096 it takes two.
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            held.insert(held.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + n));
            const std::size_t used = splitter.accessoryData(0, held.data(), held.size(), 2, sink);
            // Only the bytes the splitter reports as used are dropped. The rest stay in front of
            // the next chunk, so a packet cut by a chunk edge is offered again with more of its
            // bytes.
            held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
        }
    }
    benchmark::DoNotOptimize(sink.events);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_SplitterMixedStream)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace
