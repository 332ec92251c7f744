// The receipt printer device against the simulated printer on real time, as
// the host drives it: the main queue on a thread of its own, every call made
// from the benchmark's thread, which waits for it. What a user waits for:
//   OneLinePrint      one Orvitane_PrintText of one line (its status gate,
//                     the online check and the text), per call
//   Status            Get "status": one full-status exchange
//   ManyAgainstOne    200 one-line prints beside one print of the same 200
//                     lines, in the same iteration; `ratio` is the first's
//                     time over the second's
// Before read steps ended as soon as their bytes were in, every exchange
// took a whole 0.1 s step: 201 ms a one-line print, 100 ms a status, and
// 200 one-line prints 196 times one print of the 200 lines (returned).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Printer/PrinterSimulator.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Printer/SelvoranPrinterDevice.h"

namespace {

using Seconds = std::chrono::duration<double>;

std::string line(int i) { return "Item " + std::to_string(100000 + i) + "  Bread roll         3.20"; }

// One printer, connected once for the whole run.
class Rig {
public:
    static Rig& get() {
        static Rig rig;
        return rig;
    }

    SelvoranPrinterDevice& device() { return *device_; }
    // Waits until the printer has read (and printed) everything sent.
    void settle() { printer_->settle(); }
    // The paper torn off, so it does not grow over the run.
    void tearOff() {
        printer_->settle();
        (void)printer_->takeReceipt();
    }

    ~Rig() {
        device_->disconnect();
        printer_->detach();
        Dispatch::stopMainQueue();
        mainThread_.join();
    }

private:
    Rig() {
        Dispatch::Clock::useReal();
        mainThread_ = std::thread([] { Dispatch::runMainQueue(); });
        std::atomic<bool> up{false};
        Dispatch::Queue::main().async([&] { up = true; });
        while (!up) std::this_thread::yield();
        printer_ = sim::PrinterSimulator::create();
        printer_->attach();
        Dispatch::Semaphore attached;
        Dispatch::Queue::global().after(std::chrono::milliseconds(50), [&] { attached.signal(); });
        attached.wait();
        device_ = SelvoranPrinterDevice::init("PRN-0001", DeviceType::SelvoranPrinter);
        const Result r = device_->connect();
        if (r.code != 0) std::fprintf(stderr, "printer connect failed: %d %s\n", r.code, r.text.c_str());
    }

    std::thread mainThread_;
    std::shared_ptr<sim::PrinterSimulator> printer_;
    std::shared_ptr<SelvoranPrinterDevice> device_;
};

void BM_OneLinePrint(benchmark::State& state) {
    Rig& rig = Rig::get();
    int i = 0;
    for (auto _ : state) {
        const Result r = rig.device().printText(line(i++), false);
        if (r.code != 0) state.SkipWithError(r.text.c_str());
    }
    rig.tearOff();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneLinePrint)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_Status(benchmark::State& state) {
    Rig& rig = Rig::get();
    for (auto _ : state) {
        const Result r = rig.device().getStatus();
        if (r.code != 0) state.SkipWithError(r.text.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Status)->Iterations(50)->Unit(benchmark::kMillisecond);

// printed:1 counts each print until the printer has printed it (what the
// user waits for on paper), printed:0 until the call has returned.
void BM_ManyAgainstOne(benchmark::State& state) {
    Rig& rig = Rig::get();
    const int lines = static_cast<int>(state.range(0));
    const bool printed = state.range(1) != 0;
    std::string all;
    for (int i = 0; i < lines; ++i) {
        if (i) all += '\r';
        all += line(i);
    }
    auto print = [&](const std::string& text) {
        if (rig.device().printText(text, false).code != 0) state.SkipWithError("a print failed");
        if (printed) rig.settle();
    };
    double many = 0, one = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; ++i) print(line(i));
        auto middle = std::chrono::steady_clock::now();
        print(all);
        auto end = std::chrono::steady_clock::now();
        many += Seconds(middle - start).count();
        one += Seconds(end - middle).count();
        rig.tearOff();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["many_ms"] = 1000 * many / n;
    state.counters["one_ms"] = 1000 * one / n;
    state.counters["ratio"] = one > 0 ? many / one : 0;
}
BENCHMARK(BM_ManyAgainstOne)
    ->ArgsProduct({{200}, {1, 0}})
    ->ArgNames({"lines", "printed"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
