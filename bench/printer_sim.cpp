// The simulated printer's render of a 1,000-line receipt: reading the
// command stream a host sends for it (each line with its attribute block,
// the text with accented characters through their code page, the closing
// block and a line feed) and printing it onto the paper; then the PNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Simulator/Printer/PrinterWire.h"
#include "Simulator/Printer/Receipt.h"
#include "Simulator/Printer/ReceiptRenderer.h"

namespace {

std::vector<std::uint8_t> receiptBytes(int lines) {
    std::vector<std::uint8_t> out;
    auto attributes = [&](std::uint8_t mode, std::uint8_t justification, std::uint8_t size) {
        for (std::uint8_t b : {std::uint8_t(0x1B), std::uint8_t(0x21), mode, std::uint8_t(0x1B), std::uint8_t(0x61),
                               justification, std::uint8_t(0x1D), std::uint8_t(0x21), size, std::uint8_t(0x1D),
                               std::uint8_t(0x4C), std::uint8_t(0), std::uint8_t(0)})
            out.push_back(b);
    };
    for (int i = 0; i < lines; ++i) {
        // Every tenth line bold and centred, every fiftieth double size.
        std::uint8_t mode = i % 10 == 0 ? 0x08 : 0x00;
        std::uint8_t justification = i % 10 == 0 ? 1 : 0;
        std::uint8_t size = i % 50 == 0 ? 0x11 : 0x00;
        attributes(mode, justification, size);
        std::string text = "Item " + std::to_string(i) + " Caf";
        for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
        for (std::uint8_t b : {0x1B, 0x74, 0x00, 0x1B, 0x74, 0x00, 0x82}) out.push_back(b);  // é
        std::string price = " au lait x2        " + std::to_string(100 + i % 900) + ".50";
        for (char c : price) out.push_back(static_cast<std::uint8_t>(c));
        attributes(0, 0, 0);
        out.push_back(0x0A);
    }
    return out;
}

sim::Receipt render(const std::vector<std::uint8_t>& bytes) {
    sim::CommandReader reader;
    sim::ReceiptRenderer renderer;
    for (const auto& command : reader.feed(bytes)) renderer.apply(command);
    return renderer.take();
}

void BM_RenderReceipt(benchmark::State& state) {
    const auto bytes = receiptBytes(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(render(bytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_RenderReceipt)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReceiptPng(benchmark::State& state) {
    const auto receipt = render(receiptBytes(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(sim::encodePng(receipt));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReceiptPng)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
