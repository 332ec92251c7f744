// One-dimensional encoding, ours against Zint's ZBarcode_Encode on the same
// data: Code 128 of 20 characters and EAN-13.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Selvoran/Barcode/Barcode.h"

namespace {
// The library's codes under names of their own: zint.h defines macros of the
// same names with its numbers.
constexpr BarcodeType kOurCode128 = BARCODE_CODE128;
constexpr BarcodeType kOurEan13 = BARCODE_EAN13;
}  // namespace
#undef BARCODE_CODE128
#undef BARCODE_EAN13
#include <zint.h>

namespace {

const std::string kCode128Text = "ORVITANE-2026-000123";  // 20 characters
const std::string kEan13Text = "400638133393";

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
        benchmark::DoNotOptimize(
            ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())));
    }
    ZBarcode_Delete(symbol);
}

}  // namespace

BENCHMARK_CAPTURE(ours, Code128_20, kOurCode128, "{B" + kCode128Text);
BENCHMARK_CAPTURE(zint, Code128_20, BARCODE_CODE128B, kCode128Text);
BENCHMARK_CAPTURE(ours, EAN13, kOurEan13, kEan13Text);
BENCHMARK_CAPTURE(zint, EAN13, BARCODE_EANX, kEan13Text);
