// Any text into the two-dimensional symbols: a picture no wider than asked
// (its quiet zone kept within that room) and made of whole modules, or a
// refusal with code 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Barcode/Barcode2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0 picks the type (-108 to -100, two beyond the six); byte 1 the
    // width (-10 to 755).
    const Barcode2DType type = -100 - static_cast<int>(data[0] % 9);
    const int width = data[1] * 3 - 10;
    const std::span<const std::uint8_t> text(data + 2, size - 2);
    Barcode2D symbols;
    SelvoranLibError error;
    const auto picture = symbols.GetBarcode2DImage(text, type, width, width, &error);
    if (picture) {
        if (error.isSet() || picture->width() < 1 || picture->width() > width || picture->height() < 1) std::abort();
        if (picture->rgba().size() != static_cast<std::size_t>(picture->width()) * picture->height() * 4) std::abort();
    } else if (error.code != 2) {
        std::abort();
    }
    return 0;
}
