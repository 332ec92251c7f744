/*
 * Encodes bytes into a two-dimensional symbol through Zint and paints it as an opaque black and
 * white RGBA picture. Encode copies the modules into a Grid of its own, so the Zint symbol is
 * released before any drawing starts. GetBarcode2DImage then picks a whole number of dots per
 * module, adds the white margin and fills in the dark modules. One table gives both steps their
 * settings for each type.
 */
#include "Selvoran/Barcode/Barcode2D.h"

#include <zint.h>

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Log/LibLog.h"

namespace {

struct Row2D {
    Barcode2DType type;
    int symbology;
    const char* log;
    int quietZone;  // modules of white each symbology's standard asks for on every side
};
constexpr Row2D kTypes[] = {
    {BARCODE_2D_QRCODE, BARCODE_QRCODE, "Barcode 2D QRCODE", 4},
    {BARCODE_2D_MICROQRCODE, BARCODE_MICROQR, "Barcode 2D MICROQRCODE", 2},
    {BARCODE_2D_DATAMATRIX, BARCODE_DATAMATRIX, "Barcode 2D DATAMATRIX", 1},
    {BARCODE_2D_PDF417, BARCODE_PDF417, "Barcode 2D PDF417", 2},
    {BARCODE_2D_MICROPDF417, BARCODE_MICROPDF417, "Barcode 2D MICROPDF417", 1},
    {BARCODE_2D_AZTEC, BARCODE_AZTEC, "Barcode 2D AZTEC", 0},
};

// Null for an unknown type: Encode turns that into an error, QuietZone into 0.
const Row2D* rowOf(Barcode2DType type) {
    for (const Row2D& r : kTypes)
        if (r.type == type) return &r;
    return nullptr;
}

// Zint's module layout of this version: bit (column mod 8) of byte
// (column / 8) of the row, least significant first.
bool moduleIsSet(const zint_symbol& symbol, int row, int column) {
    return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// Deletes the Zint symbol on every return path of Encode. It must not be copied, as both copies
// would delete the same symbol.
struct ZintRecord {
    zint_symbol* symbol = ZBarcode_Create();
    ~ZintRecord() {
        if (symbol) ZBarcode_Delete(symbol);
    }
};

}  // namespace

std::optional<Barcode2D::Grid> Barcode2D::Encode(std::span<const std::uint8_t> data, Barcode2DType type,
                                                 SelvoranLibError* error) {
    const Row2D* row = rowOf(type);
    if (!row) {
        LibLog::LogError(__func__, "Barcode 2D Type %d not Found", type);
        SelvoranError::Create(error, 2, "Barcode 2D Type not Found");
        return std::nullopt;
    }
    ZintRecord record;
    if (!record.symbol) {
        SelvoranError::Create(error, 2, "Barcode 2D Creation Error");
        return std::nullopt;
    }
    zint_symbol& symbol = *record.symbol;
    // Makes Zint take the input as raw bytes instead of converting it as UTF-8 text.
    symbol.input_mode = DATA_MODE;
    symbol.symbology = row->symbology;
    // Without this, Zint's automatic size choice may also pick a rectangular symbol.
    if (type == BARCODE_2D_DATAMATRIX) symbol.option_3 = DM_SQUARE;
    LibLog::LogInfo(__func__, "%s", row->log);
    // Zint reads a length of 0 as a zero-ended text: hand it one.
    static const unsigned char kNothing[1] = {0};
    const int result = ZBarcode_Encode(&symbol, data.empty() ? kNothing : data.data(), static_cast<int>(data.size()));
    if (result != 0 || symbol.rows < 1 || symbol.width < 1) {
        LibLog::LogError(__func__, "Barcode 2D Creation Error %d", result);
        SelvoranError::Create(error, 2, "Barcode 2D Creation Error");
        return std::nullopt;
    }
    Grid grid;
    grid.rows = symbol.rows;
    grid.columns = symbol.width;
    // The first row's height serves for all rows. When it rounds to 0, the average is used: a
    // height of 60 over 20 rows gives 3.
    int rowHeight = static_cast<int>(std::lround(symbol.row_height[0]));
    if (rowHeight < 1) rowHeight = static_cast<int>(std::lround(symbol.height / symbol.rows));
    grid.rowHeight = rowHeight < 1 ? 1 : rowHeight;
    grid.modules.resize(static_cast<std::size_t>(grid.rows) * grid.columns);
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c)
            grid.modules[static_cast<std::size_t>(r) * grid.columns + c] = moduleIsSet(symbol, r, c) ? 1 : 0;
    return grid;
}

int Barcode2D::QuietZone(Barcode2DType type) {
    const Row2D* row = rowOf(type);
    return row ? row->quietZone : 0;
}

std::shared_ptr<UIKit::UIImage> Barcode2D::GetBarcode2DImage(std::span<const std::uint8_t> data, Barcode2DType type,
                                                             int width, int room, SelvoranLibError* error) {
    SelvoranError::Init(error);
    const auto grid = Encode(data, type, error);
    if (!grid) return nullptr;
    // Past this check the module size is at least 1 dot; Encode has already ensured at least one
    // column, so the division below is sound.
    if (grid->columns > width) {
        LibLog::LogError(__func__, "Barcode Width Error (%d - %d)", width, grid->columns);
        SelvoranError::Create(error, 2, "Barcode Width Error");
        return nullptr;
    }
    // Rounds down: 21 columns in a width of 200 give 9 dots a module and a symbol 189 dots wide.
    const int m = width / grid->columns;
    const long long mh = static_cast<long long>(m) * grid->rowHeight;
    const long long symbolWidth = static_cast<long long>(grid->columns) * m;
    // The quiet zone, in module widths, above and below in full; beside the
    // symbol as far as the room allows, so the picture still fits the page.
    const long long quiet = static_cast<long long>(QuietZone(type)) * m;
    long long side = quiet;
    // With those 189 dots, a quiet zone of 4 modules (36 dots) and a room of 200, each side gets 5
    // dots and the picture is 199 wide. A room narrower than the symbol gives no side margin, not
    // a negative one.
    if (room > 0) side = std::clamp((room - symbolWidth) / 2, 0LL, quiet);
    const long long w = symbolWidth + 2 * side;
    const long long h = static_cast<long long>(grid->rows) * mh + 2 * quiet;
    // Limits the pixel buffer to 256 MiB before it is allocated, and keeps both dimensions within
    // int for the casts at the end.
    if (w * h > 64LL * 1024 * 1024) {
        SelvoranError::Create(error, 2, "Barcode Width Error");
        return nullptr;
    }
    // Starts as opaque white, so the loops touch dark modules only and the margins need no
    // drawing.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h) * 4, 0xFF);
    for (int r = 0; r < grid->rows; ++r) {
        for (int c = 0; c < grid->columns; ++c) {
            if (!grid->dark(r, c)) continue;
            for (long long y = quiet + r * mh; y < quiet + (r + 1) * mh; ++y) {
                std::uint8_t* p =
                    rgba.data() + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(side + c * m)) * 4;
                // Only the three colour bytes are zeroed; the alpha byte stays 0xFF.
                for (int x = 0; x < m; ++x, p += 4) p[0] = p[1] = p[2] = 0;
            }
        }
    }
    return std::make_shared<UIKit::UIImage>(static_cast<int>(w), static_cast<int>(h), std::move(rgba));
}
