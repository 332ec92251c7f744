// orvitane-host --sim printing pictures and every barcode type on the
// simulated printer PRN-0001, on real time; each receipt's PNG is read back:
// symbols with zxing-cpp (and zbar where it reads them), Micro QR and
// MicroPDF417 (which zxing does not read) against the module grid Zint
// renders, the picture's dots by position.
// zbar's C++ part first: later headers define names it uses.
#include <zbar.h>
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/HostRun.h"
#include "tests/support/TestPictures.h"

#include <zint.h>

namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("e2e_codes_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> grey;  // 0 black, 255 white
    bool black(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x] < 128; }
};

Picture readPng(const fs::path& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_GRAY;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.grey.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.grey.data(), 0, nullptr)) p = Picture{};
    return p;
}

void writePng(const fs::path& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
}

// Read with white paper around the receipt (a symbol may start on its
// first row, where the paper before it was blank).
std::optional<std::string> decode(const Picture& printed, ZXing::BarcodeFormat format) {
    const int pad = 20;
    Picture p;
    p.width = printed.width + 2 * pad;
    p.height = printed.height + 2 * pad;
    p.grey.assign(static_cast<std::size_t>(p.width) * p.height, 255);
    for (int y = 0; y < printed.height; ++y)
        std::copy_n(printed.grey.begin() + static_cast<long>(y) * printed.width, printed.width,
                    p.grey.begin() + static_cast<long>(y + pad) * p.width + pad);
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    hints.setReturnCodabarStartEnd(true);
    const auto result =
        ZXing::ReadBarcode(ZXing::ImageView(p.grey.data(), p.width, p.height, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

// The receipt as printed, with no paper added around it.
std::optional<std::string> decodeAsPrinted(const Picture& p, ZXing::BarcodeFormat format) {
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    const auto result =
        ZXing::ReadBarcode(ZXing::ImageView(p.grey.data(), p.width, p.height, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

// zbar's reading of the receipt (every symbology it knows), or nothing.
std::optional<std::string> zbarDecode(const Picture& p) {
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height));
    zbar::zbar_image_set_data(image, p.grey.data(), p.grey.size(), nullptr);
    std::optional<std::string> text;
    if (zbar::zbar_scan_image(scanner, image) > 0)
        text = zbar::zbar_symbol_get_data(zbar::zbar_image_first_symbol(image));
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return text;
}

// The smallest box holding every black dot: left, top, right, bottom.
std::array<int, 4> blackBox(const Picture& p) {
    std::array<int, 4> box = {p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.black(x, y))
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    return box;
}

// A baseline JPEG written by libjpeg: a grey ramp with noise, about 20 KB.
std::vector<std::uint8_t> writeJpeg(int width, int height) {
    std::uint32_t state = 3;
    return test_pictures::writeJpeg(
        width, height, JCS_GRAYSCALE, 1, false,
        [&](int x, int, std::uint8_t* sample) {
            state = state * 1103515245u + 12345u;
            *sample = static_cast<std::uint8_t>(x * 255 / width / 2 + (state >> 16) % 64);
        },
        0, 95);
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

fs::path receipt(const fs::path& folder, int n, const char* extension = ".png") {
    return folder / ("PRN-0001-" + std::to_string(n) + extension);
}

// The printed symbol's modules, sampled at their centres inside the black
// bounding box, consecutive equal rows merged.
std::vector<std::string> printedModules(const Picture& p, int columns) {
    int left = p.width, right = -1, top = p.height, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.black(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    std::vector<std::string> rows;
    if (right < left) return rows;
    const int m = (right - left + 1) / columns;
    for (int y = top + m / 2; y <= bottom; y += 1) {
        std::string line;
        for (int c = 0; c < columns; ++c) line += p.black(left + c * m + m / 2, y) ? '1' : '0';
        if (rows.empty() || rows.back() != line) rows.push_back(line);
    }
    return rows;
}

std::vector<std::string> zintModules(int symbology, const std::string& data, int* columns) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    s->input_mode = DATA_MODE;
    s->scale = 0.5f;
    std::vector<std::string> rows;
    if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 0 &&
        ZBarcode_Buffer(s, 0) == 0) {
        *columns = s->width;
        const int per = s->bitmap_width / s->width;
        for (int y = 0; y < s->bitmap_height; ++y) {
            std::string line;
            for (int c = 0; c < s->width; ++c)
                line += s->bitmap[(static_cast<std::size_t>(y) * s->bitmap_width + c * per) * 3] < 128 ? '1' : '0';
            if (rows.empty() || rows.back() != line) rows.push_back(line);
        }
    }
    ZBarcode_Delete(s);
    return rows;
}

// Code 32 as Code 39 readers report it: the nine digits in base 32.
std::string code32Characters(long number) {
    const char* alphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    std::string out(6, '0');
    for (int i = 5; i >= 0; --i, number /= 32) out[static_cast<std::size_t>(i)] = alphabet[number % 32];
    return out;
}

}  // namespace

TEST(PrinterCodesHost, EveryOneDimensionalTypeScansFromTheReceipt) {
    const fs::path folder = freshFolder("1d");
    struct Case {
        const char* type;
        std::string data;
        ZXing::BarcodeFormat format;
        std::string reads;
    };
    using F = ZXing::BarcodeFormat;
    const std::vector<Case> cases = {
        {"codabar", "A1234B", F::Codabar, "A1234B"},
        {"upca", "03600029145", F::UPCA, "036000291452"},
        {"upce", "04210000526", F::UPCE, "04252614"},
        {"ean13", "400638133393", F::EAN13, "4006381333931"},
        {"ean8", "9638507", F::EAN8, "96385074"},
        {"code39", "ORV-39", F::Code39, "ORV-39"},
        {"itf", "12345", F::ITF, "712345"},
        {"code93", "Code 93!", F::Code93, "Code 93!"},
        {"code128", "AB123456", F::Code128, "AB123456"},
        {"code32", "12345678", F::Code39, code32Characters(123456788)},
    };
    std::vector<std::string> calls = {"Orvitane_Connect( \"PRN-0001\" )",
                                      "Orvitane_Set( \"barcodeHRI\" ; \"PRN-0001\" ; \"topbottom\" )"};
    for (const Case& c : cases)
        calls.push_back("Orvitane_PrintCode( \"PRN-0001\" ; \"" + std::string(c.type) + "\" ; \"" + c.data + "\" )");
    const HostRun run = runHost({"--sim", "--out", folder.string()}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].type);
        EXPECT_EQ(resultOf(lines.calls[i + 2]), "0") << lines.calls[i + 2].dump();
        const Picture printed = readPng(receipt(folder, static_cast<int>(i) + 1));
        ASSERT_GT(printed.width, 0);
        EXPECT_EQ(decode(printed, cases[i].format), cases[i].reads);
        // Text above and below the bars: three pages.
        const std::string transcript = slurp(receipt(folder, static_cast<int>(i) + 1, ".txt"));
        EXPECT_EQ(std::count(transcript.begin(), transcript.end(), '\n'), 3) << transcript;
        EXPECT_EQ(transcript.rfind("[raster 608x", 0), 0u) << transcript;
    }
    fs::remove_all(folder);
}

TEST(PrinterCodesHost, TwoDimensionalTypesPicturesAndSettings) {
    const fs::path folder = freshFolder("2d");
    // A logo: a grey ramp over a black disc, 300 x 120.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool disc = (x - 60) * (x - 60) + (y - 80) * (y - 80) < 900;
            const auto v = static_cast<std::uint8_t>(y < 40 ? x * 255 / 300 : (disc ? 0 : 255));
            rgb.insert(rgb.end(), {v, v, v});
        }
    writePng(folder / "logo.png", 300, 120, rgb);
    writePng(folder / "wide.png", 700, 20, std::vector<std::uint8_t>(700 * 20 * 3, 0));
    std::FILE* junk = std::fopen((folder / "junk.png").c_str(), "wb");
    std::fputs("not a picture", junk);
    std::fclose(junk);
    const std::string logo = "File( \"" + (folder / "logo.png").string() + "\" )";
    const std::string wide = "File( \"" + (folder / "wide.png").string() + "\" )";
    const std::string bad = "File( \"" + (folder / "junk.png").string() + "\" )";
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"PRN-0001\" )",  // 0
        "Orvitane_Set( \"barcode2dWidth\" ; \"PRN-0001\" ; 300 )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"qrcode\" ; \"https://example.org/42\" )",  // 2 -> 1
        "Orvitane_PrintCode( \"PRN-0001\" ; \"datamatrix\" ; \"Data Matrix 2D\" )",      // -> 2
        "Orvitane_PrintCode( \"PRN-0001\" ; \"pdf417\" ; \"PDF417 receipt\" )",          // -> 3
        "Orvitane_PrintCode( \"PRN-0001\" ; \"aztec\" ; \"Aztec 12345\" )",              // -> 4
        "Orvitane_PrintCode( \"PRN-0001\" ; \"microqrcode\" ; \"MICRO 42\" )",           // -> 5
        "Orvitane_PrintCode( \"PRN-0001\" ; \"micropdf417\" ; \"Micro PDF\" )",          // -> 6
        "Orvitane_PrintImage( \"PRN-0001\" ; " + logo + " )",                            // 8 -> 7
        "Orvitane_Set( \"imageScaling\" ; \"PRN-0001\" ; \"scaleToFit\" )",
        "Orvitane_PrintImage( \"PRN-0001\" ; " + logo + " )",  // 10 -> 8
        "Orvitane_Set( \"imageScaling\" ; \"PRN-0001\" ; \"none\" )",
        "Orvitane_PrintImage( \"PRN-0001\" ; " + wide + " )",  // 12: too wide
        "Orvitane_PrintImage( \"PRN-0001\" ; " + bad + " )",   // 13: not a picture
        "Orvitane_Get( \"imageScaling\" ; \"PRN-0001\" )",     // 14
        "Orvitane_Get( \"barcode2dWidth\" ; \"PRN-0001\" )",   // 15
        "Sim_PrinterStatus( \"PRN-0001\" ; \"StsNOPAPER\" )",
        "Orvitane_PrintImage( \"PRN-0001\" ; " + logo + " )",       // 17
        "Orvitane_PrintCode( \"PRN-0001\" ; \"qrcode\" ; \"x\" )",  // 18
    };
    const HostRun run = runHost({"--sim", "--out", folder.string()}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) EXPECT_EQ(resultOf(lines.calls[i]), "0") << lines.calls[i].dump();
    EXPECT_EQ(errorOf(lines.calls[12]), -80);
    EXPECT_EQ(lines.calls[12].value("lastErrorMessage", ""),
              "Image is too large, please use smaller image or different imageScaling");
    EXPECT_EQ(errorOf(lines.calls[13]), -50);
    EXPECT_EQ(resultOf(lines.calls[14]), "none");
    EXPECT_EQ(resultOf(lines.calls[15]), "300");
    EXPECT_EQ(errorOf(lines.calls[17]), -28);
    EXPECT_EQ(errorOf(lines.calls[18]), -28);
    // Each picture call past the print gate traces the sizes on standard
    // error (the too-wide picture too), never among the results.
    EXPECT_NE(run.err.find("Orvitane: image width 300\nOrvitane: page width 608\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Orvitane: image width 700\nOrvitane: page width 608\n"), std::string::npos) << run.err;
    std::size_t traces = 0;
    for (std::size_t at = 0; (at = run.err.find("Orvitane: image width", at)) != std::string::npos; ++at) ++traces;
    EXPECT_EQ(traces, 3u) << run.err;
    EXPECT_EQ(run.out.find("image width"), std::string::npos);

    using F = ZXing::BarcodeFormat;
    const std::pair<F, const char*> read[] = {{F::QRCode, "https://example.org/42"},
                                              {F::DataMatrix, "Data Matrix 2D"},
                                              {F::PDF417, "PDF417 receipt"},
                                              {F::Aztec, "Aztec 12345"}};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(decode(readPng(receipt(folder, n)), read[n - 1].first), std::string(read[n - 1].second)) << n;
    for (const auto& [n, symbology, data] : {std::tuple{5, BARCODE_MICROQR, std::string("MICRO 42")},
                                             std::tuple{6, BARCODE_MICROPDF417, std::string("Micro PDF")}}) {
        int columns = 0;
        const auto expected = zintModules(symbology, data, &columns);
        ASSERT_GT(columns, 0);
        EXPECT_EQ(printedModules(readPng(receipt(folder, n)), columns), expected) << data;
    }
    // The logo at its own size, centred: 300 dots from (608 - 300) / 2 = 154;
    // the disc is solid black, the ramp dithered. Scaled to fit: 608 wide.
    const Picture own = readPng(receipt(folder, 7));
    EXPECT_TRUE(own.black(154 + 60, 16 + 80));
    EXPECT_FALSE(own.black(153, 16 + 80));
    EXPECT_FALSE(own.black(154 + 200, 16 + 80));
    EXPECT_EQ(slurp(receipt(folder, 7, ".txt")), "[raster 608x136]\n\n");
    const Picture fitted = readPng(receipt(folder, 8));
    EXPECT_TRUE(fitted.black(60 * 608 / 300, 16 + 80 * 608 / 300));
    EXPECT_EQ(slurp(receipt(folder, 8, ".txt")), "[raster 608x" + std::to_string(16 + 120 * 608 / 300) + "]\n\n");
    EXPECT_FALSE(fs::exists(receipt(folder, 9)));
    fs::remove_all(folder);
}

// Code 39's "*" is its start and stop character: one that starts or ends the
// data frames it as before, any other is refused rather than printed as a
// shorter code. Both decoders read what was printed.
TEST(PrinterCodesHost, Code39StarsFrameOrAreRefused) {
    const fs::path folder = freshFolder("code39");
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"PRN-0001\" )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"code39\" ; \"AB*CD\" )",    // 1: refused
        "Orvitane_PrintCode( \"PRN-0001\" ; \"code39\" ; \"*AB*CD*\" )",  // 2: refused
        "Orvitane_PrintCode( \"PRN-0001\" ; \"code39\" ; \"ABC\" )",      // 3 -> 1
        "Orvitane_PrintCode( \"PRN-0001\" ; \"code39\" ; \"*ABC\" )",     // 4 -> 2
        "Orvitane_PrintCode( \"PRN-0001\" ; \"code39\" ; \"ABC*\" )",     // 5 -> 3
        "Orvitane_PrintCode( \"PRN-0001\" ; \"code39\" ; \"*ABC*\" )",    // 6 -> 4
    };
    const HostRun run = runHost({"--sim", "--out", folder.string()}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    for (int i : {1, 2}) {
        EXPECT_EQ(errorOf(lines.calls[i]), -80) << lines.calls[i].dump();
        EXPECT_EQ(lines.calls[i].value("lastErrorMessage", ""), "Barcode data not supported by this Barcode Type");
    }
    for (int i = 3; i <= 6; ++i) {
        EXPECT_EQ(resultOf(lines.calls[i]), "0") << lines.calls[i].dump();
        const Picture printed = readPng(receipt(folder, i - 2));
        ASSERT_GT(printed.width, 0) << i;
        EXPECT_EQ(decode(printed, ZXing::BarcodeFormat::Code39), "ABC") << i;
        EXPECT_EQ(zbarDecode(printed), "ABC") << i;
    }
    EXPECT_FALSE(fs::exists(receipt(folder, 5))) << "nothing printed for the refused data";
    fs::remove_all(folder);
}

// 2D symbols carry their quiet zone within the page, so each scans as it is
// printed, however close the line before it; pictures on a transparent
// background print their motif only; JPEGs with damaged scan data are
// refused like other broken files.
TEST(PrinterCodesHost, QuietZonesTransparencyAndDamagedJpegs) {
    const fs::path folder = freshFolder("quiet");
    // A black square on a transparent background, and a half-transparent
    // black band: 120 x 60, RGBA.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool square = x >= 40 && x < 80 && y >= 10 && y < 50;
            const std::uint8_t alpha = square ? 255 : (x < 20 ? 64 : 0);
            rgba.insert(rgba.end(), {0, 0, 0, alpha});
        }
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 120;
        image.height = 60;
        image.format = PNG_FORMAT_RGBA;
        ASSERT_TRUE(png_image_write_to_file(&image, (folder / "logo.png").c_str(), 0, rgba.data(), 0, nullptr));
    }
    const std::vector<std::uint8_t> jpeg = writeJpeg(200, 120);
    std::size_t sos = 0;
    while (!(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
    const std::size_t start = sos + 2 + (static_cast<std::size_t>(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
    std::vector<std::uint8_t> damaged = jpeg;  // a marker in the middle of the scan data
    damaged[start + (jpeg.size() - start) / 2] = 0xFF;
    damaged[start + (jpeg.size() - start) / 2 + 1] = 0xD9;
    std::vector<std::uint8_t> stray = jpeg;  // stray bytes before the scan's marker
    stray.insert(stray.begin() + static_cast<long>(sos), {0x00, 0x11, 0x22});
    writeFile(folder / "damaged.jpg", damaged);
    writeFile(folder / "stray.jpg", stray);
    auto file = [&](const char* name) { return "File( \"" + (folder / name).string() + "\" )"; };
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"PRN-0001\" )",  // 0
        "Orvitane_Set( \"barcode2dWidth\" ; \"PRN-0001\" ; 200 )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"qrcode\" ; \"https://example.org/42\" )",  // 2 -> 1
        "Orvitane_PrintCode( \"PRN-0001\" ; \"datamatrix\" ; \"Data Matrix 2D\" )",      // 3 -> 2
        "Orvitane_PrintCode( \"PRN-0001\" ; \"pdf417\" ; \"PDF417 receipt\" )",          // 4 -> 3
        "Orvitane_PrintCode( \"PRN-0001\" ; \"microqrcode\" ; \"MICRO 42\" )",           // 5 -> 4
        "Orvitane_PrintCode( \"PRN-0001\" ; \"aztec\" ; \"Aztec 12345\" )",              // 6 -> 5
        "Orvitane_Set( \"barcodeAlignment\" ; \"PRN-0001\" ; \"left\" )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"datamatrix\" ; \"Data Matrix 2D\" )",  // 8 -> 6
        "Orvitane_Set( \"barcodeAlignment\" ; \"PRN-0001\" ; \"center\" )",
        "Orvitane_Set( \"barcode2dWidth\" ; \"PRN-0001\" ; 608 )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"qrcode\" ; \"https://example.org/42\" )",  // 11 -> 7
        "Orvitane_PrintImage( \"PRN-0001\" ; " + file("logo.png") + " )",                // 12 -> 8
        "Orvitane_PrintImage( \"PRN-0001\" ; " + file("damaged.jpg") + " )",             // 13: refused
        "Orvitane_PrintImage( \"PRN-0001\" ; " + file("stray.jpg") + " )",               // 14 -> 9
    };
    const HostRun run = runHost({"--sim", "--out", folder.string()}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    for (int i : {2, 3, 4, 5, 6, 8, 11, 12, 14}) EXPECT_EQ(resultOf(lines.calls[i]), "0") << lines.calls[i].dump();

    // Each symbol's picture: the symbol's modules with its quiet zone, in
    // module widths, on every side (the box of black dots is the symbol's).
    struct Symbol {
        int receipt, symbology, quietModules;
        ZXing::BarcodeFormat format;  // None: zxing does not read it
        const char* data;
        bool left;
    };
    using F = ZXing::BarcodeFormat;
    const Symbol symbols[] = {
        {1, BARCODE_QRCODE, 4, F::QRCode, "https://example.org/42", false},
        {2, BARCODE_DATAMATRIX, 1, F::DataMatrix, "Data Matrix 2D", false},
        {3, BARCODE_PDF417, 2, F::PDF417, "PDF417 receipt", false},
        {4, BARCODE_MICROQR, 2, F::None, "MICRO 42", false},
        {5, BARCODE_AZTEC, 0, F::Aztec, "Aztec 12345", false},
        {6, BARCODE_DATAMATRIX, 1, F::DataMatrix, "Data Matrix 2D", true},
    };
    for (const Symbol& s : symbols) {
        SCOPED_TRACE(s.data);
        const Picture printed = readPng(receipt(folder, s.receipt));
        ASSERT_EQ(printed.width, 608);
        const auto box = blackBox(printed);
        const int symbolWidth = box[2] - box[0] + 1;
        // The module width: 200 dots over the symbol's columns (Zint's).
        int columns = 0;
        zintModules(s.symbology, s.data, &columns);
        ASSERT_GT(columns, 0);
        const int m = 200 / columns;
        EXPECT_EQ(symbolWidth, columns * m);
        const int quiet = s.quietModules * m;
        // Text above (the receipt's first rows) and the next print below
        // stay a quiet zone away.
        EXPECT_EQ(box[1], quiet);
        EXPECT_EQ(printed.height - 1 - box[3], quiet);
        if (s.left) {
            EXPECT_EQ(box[0], quiet) << "left-aligned: the quiet zone inside the page";
        } else {
            EXPECT_EQ(box[0], (608 - symbolWidth - 2 * quiet) / 2 + quiet);
        }
        if (s.format != F::None && s.quietModules > 0) {
            EXPECT_EQ(decodeAsPrinted(printed, s.format), s.data);
        }
    }
    EXPECT_EQ(zbarDecode(readPng(receipt(folder, 1))), "https://example.org/42");
    // A QR (25 modules) as wide as the page: 24-dot modules (600 dots); the
    // 4 dots left on each side are what remains of its quiet zone, above and
    // below it is whole (96 dots).
    const Picture wide = readPng(receipt(folder, 7));
    EXPECT_EQ(blackBox(wide), (std::array<int, 4>{4, 96, 603, 96 + 600 - 1}));
    EXPECT_EQ(wide.height, 600 + 2 * 96);

    // The picture on a transparent background, centred at (608 - 120) / 2 =
    // 244 below the 16-dot top margin: the square black, the clear part
    // white, the quarter-opaque band a light dither.
    const Picture logo = readPng(receipt(folder, 8));
    ASSERT_EQ(logo.width, 608);
    int squareBlack = 0, clearBlack = 0, bandBlack = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool black = logo.black(244 + x, 16 + y);
            if (x >= 40 && x < 80 && y >= 10 && y < 50) squareBlack += black;
            else if (x < 20) bandBlack += black;
            else clearBlack += black;
        }
    EXPECT_EQ(squareBlack, 40 * 40);
    EXPECT_EQ(clearBlack, 0);
    EXPECT_GT(bandBlack, 20 * 60 / 8);
    EXPECT_LT(bandBlack, 20 * 60 / 2);

    EXPECT_EQ(errorOf(lines.calls[13]), -50) << lines.calls[13].dump();
    EXPECT_FALSE(fs::exists(receipt(folder, 10))) << "nothing printed for the damaged JPEG";
    EXPECT_EQ(slurp(receipt(folder, 9, ".txt")), "[raster 608x136]\n\n");
    fs::remove_all(folder);
}
