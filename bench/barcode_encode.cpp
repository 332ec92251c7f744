// One-dimensional encoding, ours against Zint's ZBarcode_Encode on the same
// data: Code 128 of 20 characters, EAN-13, Code 39 of 20 characters and ITF of
// 14 digits. Each pair is registered ours first, then Zint's, so a run shows
// them side by side; `--benchmark_repetitions=N
// --benchmark_enable_random_interleaving=true` interleaves their repetitions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Selvoran/Barcode/Barcode.h"

namespace {
// The library's codes under names of their own: zint.h defines macros of the
// same names with its numbers.
constexpr BarcodeType kOurCode128 = BARCODE_CODE128;
constexpr BarcodeType kOurEan13 = BARCODE_EAN13;
constexpr BarcodeType kOurCode39 = BARCODE_CODE39;
constexpr BarcodeType kOurItf = BARCODE_ITF;
}  // namespace
#undef BARCODE_CODE128
#undef BARCODE_EAN13
#undef BARCODE_CODE39
#undef BARCODE_ITF
#include <zint.h>

namespace {

const std::string kCode128Text = "ORVITANE-2026-000123";  // 20 characters
const std::string kEan13Text = "400638133393";
const std::string kCode39Text = "ORVITANE-2026-000123";  // 20 characters, framed by "*" in ours
// An even count of digits: neither encoder adds a digit.
const std::string kItfText = "12345678901231";

void ours(benchmark::State& state, BarcodeType type, std::string data) {
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    for (auto _ : state) {
        Barcode barcode;
        std::string hri;
        SelvoranLibError error;
        benchmark::DoNotOptimize(barcode.GetBarcodeDotLine(bytes, type, &hri, 1, &error));
    }
}

void zint(benchmark::State& state, int symbology, std::string data) {
    zint_symbol* symbol = ZBarcode_Create();
    for (auto _ : state) {
        ZBarcode_Clear(symbol);
        symbol->symbology = symbology;
        benchmark::DoNotOptimize(ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                                 static_cast<int>(data.size())));
    }
    ZBarcode_Delete(symbol);
}

}  // namespace

BENCHMARK_CAPTURE(ours, Code128_20, kOurCode128, "{B" + kCode128Text);
BENCHMARK_CAPTURE(zint, Code128_20, BARCODE_CODE128B, kCode128Text);
BENCHMARK_CAPTURE(ours, EAN13, kOurEan13, kEan13Text);
BENCHMARK_CAPTURE(zint, EAN13, BARCODE_EANX, kEan13Text);
BENCHMARK_CAPTURE(ours, Code39_20, kOurCode39, kCode39Text);
BENCHMARK_CAPTURE(zint, Code39_20, BARCODE_CODE39, kCode39Text);
BENCHMARK_CAPTURE(ours, ITF_14, kOurItf, kItfText);
BENCHMARK_CAPTURE(zint, ITF_14, BARCODE_C25INTER, kItfText);
