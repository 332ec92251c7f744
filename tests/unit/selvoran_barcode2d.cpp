// Two-dimensional symbols through Zint and the one-dimensional encoders
// against Zint where the encodings agree. QR Code, Data Matrix, PDF417 and
// Aztec are read back from the printed picture with zxing-cpp; Micro QR and
// MicroPDF417, which it does not read, are checked against the module grid
// that Zint itself renders.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Barcode/Barcode.h"
#include "Selvoran/Barcode/Barcode2D.h"

// The library's symbologies under names of their own: zint.h defines macros
// of the same names with its numbers.
namespace ours {
constexpr BarcodeType UPCA = BARCODE_UPCA, EAN13 = BARCODE_EAN13, EAN8 = BARCODE_EAN8, CODE93 = BARCODE_CODE93,
                      CODE128 = BARCODE_CODE128;
}
#undef BARCODE_UPCA
#undef BARCODE_EAN13
#undef BARCODE_EAN8
#undef BARCODE_CODE93
#undef BARCODE_CODE128
#undef BARCODE_CODABAR
#undef BARCODE_UPCE
#undef BARCODE_CODE39
#undef BARCODE_ITF
#undef BARCODE_CODE32
#include <zint.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The picture read as it is printed, on paper that is `quiet` dots wider on
// every side.
std::optional<std::string> read(const UIKit::UIImage& picture, ZXing::BarcodeFormat format, int quiet) {
    const int w = picture.width() + 2 * quiet, h = picture.height() + 2 * quiet;
    std::vector<std::uint8_t> lum(static_cast<std::size_t>(w * h), 255);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            lum[static_cast<std::size_t>((y + quiet) * w + x + quiet)] =
                picture.rgba()[(static_cast<std::size_t>(y) * picture.width() + x) * 4];
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    const auto result = ZXing::ReadBarcode(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

// The smallest box holding every black dot: left, top, right, bottom.
std::array<int, 4> blackBox(const UIKit::UIImage& picture) {
    std::array<int, 4> box = {picture.width(), picture.height(), -1, -1};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.rgba()[(static_cast<std::size_t>(y) * picture.width() + x) * 4] < 128)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    return box;
}

struct ZintSymbol {
    zint_symbol* s = ZBarcode_Create();
    ~ZintSymbol() { ZBarcode_Delete(s); }
};

// Zint's own rendering of a symbol, one pixel row per distinct row of
// modules ('1' dark), consecutive equal rows merged.
std::vector<std::string> zintRendered(int symbology, const std::string& data) {
    ZintSymbol z;
    z.s->symbology = symbology;
    z.s->input_mode = DATA_MODE;
    z.s->scale = 0.5f;
    EXPECT_EQ(ZBarcode_Encode(z.s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())),
              0);
    EXPECT_EQ(ZBarcode_Buffer(z.s, 0), 0);
    const int perModule = z.s->bitmap_width / z.s->width;
    EXPECT_EQ(z.s->bitmap_width, perModule * z.s->width);
    std::vector<std::string> rows;
    for (int y = 0; y < z.s->bitmap_height; ++y) {
        std::string line;
        for (int c = 0; c < z.s->width; ++c)
            line +=
                z.s->bitmap[(static_cast<std::size_t>(y) * z.s->bitmap_width + c * perModule) * 3] < 128 ? '1' : '0';
        if (rows.empty() || rows.back() != line) rows.push_back(line);
    }
    return rows;
}

std::vector<std::string> ourRows(const Barcode2D::Grid& grid) {
    std::vector<std::string> rows;
    for (int r = 0; r < grid.rows; ++r) {
        std::string line;
        for (int c = 0; c < grid.columns; ++c) line += grid.dark(r, c) ? '1' : '0';
        if (rows.empty() || rows.back() != line) rows.push_back(line);
    }
    return rows;
}

// Zint's first row of a 1D symbol as modules, trailing spaces dropped.
std::string zintModules(int symbology, const std::string& data) {
    ZintSymbol z;
    z.s->symbology = symbology;
    EXPECT_EQ(ZBarcode_Encode(z.s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())),
              0)
        << z.s->errtxt;
    std::string line;
    for (int c = 0; c < z.s->width; ++c) line += ((z.s->encoded_data[0][c >> 3] >> (c & 7)) & 1) ? '1' : '0';
    while (!line.empty() && line.back() == '0') line.pop_back();
    return line;
}

std::string ourModules(BarcodeType type, const std::string& data) {
    Barcode b;
    SelvoranLibError err;
    const auto row = b.GetBarcodeDotLine(bytes(data), type, nullptr, 1, &err);
    EXPECT_TRUE(row) << err.description;
    std::string line;
    if (row)
        for (std::uint8_t v : *row)
            for (int k = 7; k >= 0; --k) line += ((v >> k) & 1) ? '1' : '0';
    while (!line.empty() && line.back() == '0') line.pop_back();
    return line;
}

}  // namespace

// The Zint this is built with, and what the pictures rely on of it: version
// 2.11.1 gives PDF417 and MicroPDF417 a first-row height of 0, so the row
// height comes from the symbol's height over its rows.
TEST(Zint, VersionAndRowHeightsPinned) {
    EXPECT_EQ(ZBarcode_Version(), 21101);
    struct Case {
        Barcode2DType type;
        int rows, columns, rowHeight;
    };
    const Case cases[] = {
        {BARCODE_2D_QRCODE, 21, 21, 1}, {BARCODE_2D_MICROQRCODE, 17, 17, 1}, {BARCODE_2D_DATAMATRIX, 16, 16, 1},
        {BARCODE_2D_PDF417, 9, 103, 3}, {BARCODE_2D_MICROPDF417, 17, 38, 2}, {BARCODE_2D_AZTEC, 19, 19, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SelvoranLibError err;
        const auto grid = Barcode2D::Encode(bytes("Hello Orvitane"), c.type, &err);
        ASSERT_TRUE(grid) << err.description;
        EXPECT_EQ(grid->rows, c.rows);
        EXPECT_EQ(grid->columns, c.columns);
        EXPECT_EQ(grid->rowHeight, c.rowHeight);
    }
    ZintSymbol z;
    z.s->symbology = BARCODE_PDF417;
    ASSERT_EQ(ZBarcode_Encode(z.s, reinterpret_cast<const unsigned char*>("Hello Orvitane"), 14), 0);
    EXPECT_EQ(z.s->row_height[0], 0.0f);
}

// Each symbol comes with its quiet zone (QR 4 modules, Micro QR 2, Data
// Matrix 1, PDF417 2, MicroPDF417 1, Aztec none) and reads back as it is,
// with no white added around the picture.
TEST(TwoDimensional, PicturesReadBackWithZxingInTheirQuietZones) {
    struct Case {
        Barcode2DType type;
        ZXing::BarcodeFormat format;  // None: zxing does not read it
        std::string data;
        int width, quietModules;
    };
    const std::string accented =
        "Gr\xC3\xBC\xC3\x9F"
        "e aus Z\xC3\xBCrich";
    using F = ZXing::BarcodeFormat;
    const Case cases[] = {
        {BARCODE_2D_QRCODE, F::QRCode, "https://example.org/r?id=42", 100, 4},
        {BARCODE_2D_QRCODE, F::QRCode, accented, 200, 4},
        {BARCODE_2D_MICROQRCODE, F::None, "MICRO 42", 100, 2},
        {BARCODE_2D_DATAMATRIX, F::DataMatrix, "DM 0123456789 abc", 100, 1},
        {BARCODE_2D_PDF417, F::PDF417, "PDF417 printed by Orvitane", 400, 2},
        {BARCODE_2D_MICROPDF417, F::None, "Micro PDF", 200, 1},
        {BARCODE_2D_AZTEC, F::Aztec, "Aztec 12345", 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(Barcode2D::QuietZone(c.type), c.quietModules);
        Barcode2D symbols;
        SelvoranLibError err;
        const auto grid = Barcode2D::Encode(bytes(c.data), c.type, &err);
        ASSERT_TRUE(grid) << err.description;
        const auto picture = symbols.GetBarcode2DImage(bytes(c.data), c.type, c.width, 0, &err);
        ASSERT_TRUE(picture) << err.description;
        const int m = c.width / grid->columns, quiet = c.quietModules * m;
        const auto box = blackBox(*picture);
        EXPECT_EQ(box[0], quiet);
        EXPECT_EQ(box[1], quiet);
        EXPECT_EQ(picture->width() - 1 - box[2], quiet);
        EXPECT_EQ(picture->height() - 1 - box[3], quiet);
        EXPECT_EQ(box[2] - box[0] + 1, grid->columns * m);
        EXPECT_LE(box[2] - box[0] + 1, c.width);
        if (c.format != F::None) {
            EXPECT_EQ(read(*picture, c.format, 0), c.data);
        }
    }
}

TEST(TwoDimensional, MicroSymbolsMatchZintsOwnRendering) {
    for (const auto& [type, symbology, data] :
         {std::tuple{BARCODE_2D_MICROQRCODE, BARCODE_MICROQR, std::string("12345")},
          std::tuple{BARCODE_2D_MICROQRCODE, BARCODE_MICROQR, std::string("MICRO QR 7")},
          std::tuple{BARCODE_2D_MICROPDF417, BARCODE_MICROPDF417, std::string("MicroPDF417 data")},
          std::tuple{BARCODE_2D_MICROPDF417, BARCODE_MICROPDF417, std::string("1")}}) {
        SCOPED_TRACE(data);
        SelvoranLibError err;
        const auto grid = Barcode2D::Encode(bytes(data), type, &err);
        ASSERT_TRUE(grid) << err.description;
        EXPECT_EQ(ourRows(*grid), zintRendered(symbology, data));
    }
}

TEST(TwoDimensional, ModuleSizeFromTheWidth) {
    Barcode2D symbols;
    SelvoranLibError err;
    // QR of 21 modules: width 21 gives one-dot modules, 20 is refused, 100
    // gives 4-dot modules (84 x 84), 104 still 4 (not stretched unevenly);
    // each with 4 modules of quiet zone on every side.
    for (const auto& [width, side] : {std::pair{21, 21}, std::pair{100, 84}, std::pair{104, 84}, std::pair{105, 105}}) {
        const auto picture = symbols.GetBarcode2DImage(bytes("Hello Orvitane"), BARCODE_2D_QRCODE, width, 0, &err);
        ASSERT_TRUE(picture) << width;
        const int quiet = 4 * (side / 21);
        EXPECT_EQ(picture->width(), side + 2 * quiet);
        EXPECT_EQ(picture->height(), side + 2 * quiet);
    }
    // Beside the symbol the quiet zone shrinks to what the room leaves
    // (never the symbol); above and below it stays whole.
    for (const auto& [room, wide] : {std::pair{116, 116}, std::pair{100, 100}, std::pair{85, 84}, std::pair{60, 84}}) {
        const auto picture = symbols.GetBarcode2DImage(bytes("Hello Orvitane"), BARCODE_2D_QRCODE, 100, room, &err);
        ASSERT_TRUE(picture) << room;
        EXPECT_EQ(picture->width(), wide) << room;
        EXPECT_EQ(picture->height(), 116) << room;
        EXPECT_EQ(blackBox(*picture)[0], (wide - 84) / 2) << room;
    }
    for (int width : {20, 0, -5}) {
        EXPECT_FALSE(symbols.GetBarcode2DImage(bytes("Hello Orvitane"), BARCODE_2D_QRCODE, width, 0, &err));
        EXPECT_EQ(err.description, "Barcode Width Error");
    }
    // PDF417 modules are three times taller than wide; its quiet zone is 2
    // modules (2 x 2 dots) on every side.
    const auto pdf = symbols.GetBarcode2DImage(bytes("Hello Orvitane"), BARCODE_2D_PDF417, 206, 0, &err);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->width(), 206 + 8);
    EXPECT_EQ(pdf->height(), 9 * 2 * 3 + 8);
    // Data Matrix is square even where a rectangle would be smaller.
    const auto dm = Barcode2D::Encode(bytes("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"), BARCODE_2D_DATAMATRIX, &err);
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->rows, dm->columns);
    // Refusals: an unknown type before Zint is asked, data Zint cannot take.
    EXPECT_FALSE(Barcode2D::Encode(bytes("x"), -107, &err));
    EXPECT_EQ(err.description, "Barcode 2D Type not Found");
    EXPECT_FALSE(Barcode2D::Encode(bytes(std::string(36, 'x')), BARCODE_2D_MICROQRCODE, &err));
    EXPECT_EQ(err.description, "Barcode 2D Creation Error");
}

TEST(OneDimensional, ModulesAgreeWithZint) {
    struct Case {
        BarcodeType ours;
        std::string ourData;
        int zint;
        std::string zintData;
    };
    const Case cases[] = {
        {ours::UPCA, "03600029145", BARCODE_UPCA, "03600029145"},
        {ours::UPCA, "123456789012", BARCODE_UPCA, "123456789012"},
        {ours::EAN13, "400638133393", BARCODE_EANX, "400638133393"},
        {ours::EAN13, "9780306406157", BARCODE_EANX, "9780306406157"},
        {ours::EAN8, "9638507", BARCODE_EANX, "9638507"},
        {ours::CODE93, "CODE 93", BARCODE_CODE93, "CODE 93"},
        {ours::CODE93, "Mixed-case 42", BARCODE_CODE93, "Mixed-case 42"},
        {ours::CODE128, "{BHello, World!", BARCODE_CODE128B, "Hello, World!"},
        {ours::CODE128, "{B1234 abc", BARCODE_CODE128B, "1234 abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ourData);
        EXPECT_EQ(ourModules(c.ours, c.ourData), zintModules(c.zint, c.zintData));
    }
}
