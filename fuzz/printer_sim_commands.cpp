// Arbitrary bytes into the simulated printer: its command reader, cut in
// pieces the input chooses, the mechanism that prints what was read, the
// PNG of the result, and the printer's own request handling. Nothing may
// crash, and the reader must hold back no more than an unfinished command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "Simulator/Printer/PrinterModels.h"
#include "Simulator/Printer/PrinterSimulator.h"
#include "Simulator/Printer/PrinterWire.h"
#include "Simulator/Printer/Receipt.h"
#include "Simulator/Printer/ReceiptRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0 chooses the model, byte 1 the size of the pieces.
    const auto& models = sim::printerModels();
    const auto& model = models[data[0] % models.size()];
    const bool dpi300 = (data[0] & 0x80) != 0;
    const std::size_t piece = 1 + data[1] % 64;
    std::span<const std::uint8_t> bytes(data + 2, size - 2);

    sim::ReceiptRenderer renderer(*sim::geometryForId(model.ids.front(), dpi300));
    sim::CommandReader reader;
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
        auto chunk = bytes.subspan(pos, std::min(piece, bytes.size() - pos));
        for (const auto& command : reader.feed(chunk)) renderer.apply(command);
        // A raster row is the longest command: its header and data.
        if (reader.pending() > static_cast<std::size_t>(sim::kMaxRasterRowBytes) + 16) std::abort();
    }
    sim::Receipt receipt = renderer.take();
    if (receipt.paper.height() <= 2000 && sim::encodePng(receipt).empty()) std::abort();

    // The whole printer, not attached: requests are answered into nothing.
    auto printer = sim::PrinterSimulator::create();
    printer->received("com.selvoran.printer", bytes);
    return 0;
}
