// Arbitrary data and symbology into the one-dimensional barcode encoder, and
// arbitrary text through the Code 128 data builder into the encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "Selvoran/Barcode/Barcode.h"
#include "Sources/Printer/Code128Data.h"

namespace {

void checkRow(const std::optional<std::vector<std::uint8_t>>& row, const SelvoranLibError& err) {
    if (row) {
        // Starts with a bar, fits the register, no error left behind.
        if (row->empty() || row->size() > 510 || !((*row)[0] & 0x80) || err.isSet()) std::abort();
    } else if (!err.isSet() || (err.code != 2 && err.code != 10)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0 picks the type (-12 to 3, a few beyond the ten), byte 1 the
    // bar width (-2 to 13); the rest is the data.
    const BarcodeType type = static_cast<int>(data[0] % 16) - 12;
    const int width = static_cast<int>(data[1] % 16) - 2;
    const std::span<const std::uint8_t> payload(data + 2, size - 2);

    Barcode barcode;
    std::string hri;
    SelvoranLibError err;
    const auto row = barcode.GetBarcodeDotLine(payload, type, &hri, width, &err);
    checkRow(row, err);
    if (!row && !hri.empty()) std::abort();

    // Data built from any ASCII text of fitting length always encodes.
    std::optional<std::string> set;
    const std::string text(reinterpret_cast<const char*>(payload.data()), payload.size());
    const auto built = code128::buildCode128Data(text, set);
    if (set) std::abort();
    if (built.result.code == 0) {
        if (built.data.size() > code128::kMaxDataBytes) std::abort();
        Barcode b128;
        SelvoranLibError e128;
        const auto r128 = b128.GetBarcodeDotLine(built.data, BARCODE_CODE128, &hri, 1, &e128);
        checkRow(r128, e128);
        if (!r128 && !built.data.empty()) std::abort();
    } else if (!built.data.empty()) {
        std::abort();
    }
    return 0;
}
