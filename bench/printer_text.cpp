// Text command building for a 1,000-line receipt: the code-page conversion
// and attribute blocks alone, and the whole text path of a printer object
// writing to a port that takes everything at once.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Printers/PrnModelTable.h"
#include "Selvoran/Printers/PrnModels.h"
#include "Selvoran/Text/Text.h"
#include "Selvoran/Text/TextIntChars.h"
#include "tests/support/SinkPort.h"

namespace {

std::vector<std::string> receipt() {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        std::string line = "Item ";
        line.append(std::to_string(1000 + i));
        line.append(i % 3 == 0 ? "  Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                 "e   "
                               : "  Bread roll         ");
        line.append(i % 7 == 0 ? "\xE2\x82\xAC 12,50" : "   3.20");
        lines.push_back(line);
    }
    return lines;
}

void BM_ReceiptTextCommands(benchmark::State& state) {
    const auto lines = receipt();
    PrinterFont font;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& line : lines) {
            const auto attr = Text::CreateTextCommands(font, 0, -1);
            const auto text = TextIntChars::GetTextBytes(line, PrnCodePageTypes(), PrnCodePageCommands(), 0);
            const auto close = Text::CreateTextCommands(PrinterFont(), 0, -1);
            bytes += attr.size() + text.size() + close.size() + 1;
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReceiptTextCommands);

void BM_ReceiptThroughPrinterObject(benchmark::State& state) {
    const auto lines = receipt();
    auto port = std::make_shared<SinkPort>();
    auto printer = PrnSvLx3380HiOS::initWithComm(port);
    PrinterFont font;
    for (auto _ : state) {
        SelvoranLibError err;
        for (const auto& line : lines) printer->PrintTextLF(line, font, &err);
        benchmark::DoNotOptimize(err.code);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ReceiptThroughPrinterObject);

}  // namespace
