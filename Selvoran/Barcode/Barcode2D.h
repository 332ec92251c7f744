#pragma once
// Two-dimensional symbols through the Zint library, drawn as black and white
// pictures: QR Code, Micro QR, Data Matrix (square only), PDF417,
// MicroPDF417 and Aztec, with Zint's defaults and the data bytes as they are.
// The module size is the requested width divided by the symbol's columns
// (whole dots, never stretched unevenly); a module is as many times taller
// than wide as Zint's row height says. The picture holds the symbology's
// quiet zone around the symbol (QR Code 4 modules, Micro QR and PDF417 2,
// Data Matrix and MicroPDF417 1, Aztec none), so the symbol scans whatever
// is printed next to it.
//
// Zint 2.11 gives PDF417 and MicroPDF417 a row height of 0; the row height
// is then the symbol's height divided by its rows, so those symbols print.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Selvoran/Barcode/BarcodeTypes.h"
#include "Selvoran/Graphics/ImageTypes.h"
#include "Selvoran/Other/SelvoranError.h"

class Barcode2D {
public:
    // The symbol's modules: rows x columns, 1 dark; and the height of its
    // first row in modules.
    struct Grid {
        int rows = 0;
        int columns = 0;
        int rowHeight = 1;
        std::vector<std::uint8_t> modules;
        bool dark(int r, int c) const { return modules[static_cast<std::size_t>(r) * columns + c] != 0; }
    };
    // Encodes `data`; nothing with error 2 ("Barcode 2D Type not Found",
    // "Barcode 2D Creation Error") on failure, warnings included.
    static std::optional<Grid> Encode(std::span<const std::uint8_t> data, Barcode2DType type, SelvoranLibError* error);

    // The modules of white each symbology keeps clear around its symbol.
    static int QuietZone(Barcode2DType type);

    // The symbol, at most `width` dots wide, with its quiet zone: in full
    // above and below, and beside it as far as a picture `room` dots wide
    // allows (0: no limit). Nothing with error 2 ("Barcode Width Error" when
    // the symbol has more columns than dots).
    std::shared_ptr<UIKit::UIImage> GetBarcode2DImage(std::span<const std::uint8_t> data, Barcode2DType type, int width,
                                                      int room, SelvoranLibError* error);
};
