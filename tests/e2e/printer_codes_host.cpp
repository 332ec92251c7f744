// orvitane-host --sim printing pictures and every barcode type on the
// simulated printer PRN-0001, on real time; each receipt's PNG is read back:
// symbols with zxing-cpp, Micro QR and MicroPDF417 (which it does not read)
// against the module grid Zint renders, the picture's dots by position.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/HostRun.h"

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
    const auto result = ZXing::ReadBarcode(ZXing::ImageView(p.grey.data(), p.width, p.height, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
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
        "Orvitane_Connect( \"PRN-0001\" )",                                              // 0
        "Orvitane_Set( \"barcode2dWidth\" ; \"PRN-0001\" ; 300 )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"qrcode\" ; \"https://example.org/42\" )",   // 2 -> 1
        "Orvitane_PrintCode( \"PRN-0001\" ; \"datamatrix\" ; \"Data Matrix 2D\" )",       // -> 2
        "Orvitane_PrintCode( \"PRN-0001\" ; \"pdf417\" ; \"PDF417 receipt\" )",           // -> 3
        "Orvitane_PrintCode( \"PRN-0001\" ; \"aztec\" ; \"Aztec 12345\" )",               // -> 4
        "Orvitane_PrintCode( \"PRN-0001\" ; \"microqrcode\" ; \"MICRO 42\" )",            // -> 5
        "Orvitane_PrintCode( \"PRN-0001\" ; \"micropdf417\" ; \"Micro PDF\" )",           // -> 6
        "Orvitane_PrintImage( \"PRN-0001\" ; " + logo + " )",                          // 8 -> 7
        "Orvitane_Set( \"imageScaling\" ; \"PRN-0001\" ; \"scaleToFit\" )",
        "Orvitane_PrintImage( \"PRN-0001\" ; " + logo + " )",                          // 10 -> 8
        "Orvitane_Set( \"imageScaling\" ; \"PRN-0001\" ; \"none\" )",
        "Orvitane_PrintImage( \"PRN-0001\" ; " + wide + " )",                          // 12: too wide
        "Orvitane_PrintImage( \"PRN-0001\" ; " + bad + " )",                           // 13: not a picture
        "Orvitane_Get( \"imageScaling\" ; \"PRN-0001\" )",                              // 14
        "Orvitane_Get( \"barcode2dWidth\" ; \"PRN-0001\" )",                            // 15
        "Sim_PrinterStatus( \"PRN-0001\" ; \"StsNOPAPER\" )",
        "Orvitane_PrintImage( \"PRN-0001\" ; " + logo + " )",                          // 17
        "Orvitane_PrintCode( \"PRN-0001\" ; \"qrcode\" ; \"x\" )",                      // 18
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
    const std::pair<F, const char*> read[] = {{F::QRCode, "https://example.org/42"}, {F::DataMatrix, "Data Matrix 2D"},
                                              {F::PDF417, "PDF417 receipt"}, {F::Aztec, "Aztec 12345"}};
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
