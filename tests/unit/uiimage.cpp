// Image decoding of the UIKit stand-in. Every image is written in the test
// with libpng or libjpeg from pixels the test chooses, then decoded and
// compared with those pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Platform/UIKit/UIImage.h"
#include "tests/support/TestPictures.h"

using UIKit::UIImage;

namespace {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

Rgba pixelAt(const UIImage& image, int x, int y) {
    const uint8_t* p = image.rgba().data() + (static_cast<size_t>(y) * image.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// ---- PNG writing ----

struct PngFormat {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced;
    bool transparentKey;  // tRNS: one grey/RGB value, or some palette entries
};

int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette index
    }
}

// The sample of channel c at (x, y): one of at most 16 levels spread over
// [0, 2^depth - 1], so every level converts to 8 bits exactly.
unsigned sampleAt(int x, int y, int c, int depth) {
    const unsigned max = (1u << depth) - 1;
    const unsigned levels = max + 1 < 16 ? max + 1 : 16;
    return static_cast<unsigned>(x * 7 + y * 13 + c * 5) % levels * (max / (levels - 1));
}

// An 8-bit value from a sample of the given depth; the sample values used
// make the division exact (for 16 bits, multiples of 257).
uint8_t to8(unsigned sample, int depth) { return static_cast<uint8_t>(sample * 255 / ((1u << depth) - 1)); }

struct PngImage {
    std::vector<uint8_t> file;
    std::vector<Rgba> expected;
};

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

PngImage writePng(const PngFormat& format, int width, int height) {
    PngImage result;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << format.name;
        return {};
    }
    png_set_write_fn(png, &result.file, appendToVector, nullptr);
    png_set_IHDR(png, info, width, height, format.bitDepth, format.colorType,
                 format.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    const int channels = channelsOf(format.colorType);
    const int depth = format.bitDepth;
    const bool palette = format.colorType == PNG_COLOR_TYPE_PALETTE;
    const int entries = 1 << depth;
    std::vector<png_color> colors(entries);
    std::vector<png_byte> alphas(entries, 255);
    for (int i = 0; i < entries; ++i) {
        colors[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 8), static_cast<png_byte>(i * 3)};
        if (format.transparentKey) alphas[i] = static_cast<png_byte>(i * 17);
    }
    png_color_16 key{};
    // The key is the sample value that occurs at (1, 0).
    key.gray = key.red = static_cast<png_uint_16>(sampleAt(1, 0, 0, depth));
    key.green = static_cast<png_uint_16>(sampleAt(1, 0, 1, depth));
    key.blue = static_cast<png_uint_16>(sampleAt(1, 0, 2, depth));
    if (palette) {
        png_set_PLTE(png, info, colors.data(), entries);
        if (format.transparentKey) png_set_tRNS(png, info, alphas.data(), entries, nullptr);
    } else if (format.transparentKey) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);

    const size_t rowBytes = (static_cast<size_t>(width) * channels * depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes, 0));
    result.expected.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned s[4];
            for (int c = 0; c < channels; ++c) {
                s[c] = sampleAt(x, y, c, depth);
                const size_t bit = (static_cast<size_t>(x) * channels + c) * depth;
                if (depth == 16) {
                    rows[y][bit / 8] = static_cast<png_byte>(s[c] >> 8);
                    rows[y][bit / 8 + 1] = static_cast<png_byte>(s[c] & 0xFF);
                } else {
                    rows[y][bit / 8] |= static_cast<png_byte>(s[c] << (8 - depth - bit % 8));
                }
            }
            Rgba& e = result.expected[static_cast<size_t>(y) * width + x];
            switch (format.colorType) {
            case PNG_COLOR_TYPE_GRAY: {
                const uint8_t g = to8(s[0], depth);
                e = {g, g, g, 255};
                if (format.transparentKey && s[0] == key.gray) e.a = 0;
                break;
            }
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                const uint8_t g = to8(s[0], depth);
                e = {g, g, g, to8(s[1], depth)};
                break;
            }
            case PNG_COLOR_TYPE_RGB:
                e = {to8(s[0], depth), to8(s[1], depth), to8(s[2], depth), 255};
                if (format.transparentKey && s[0] == key.red && s[1] == key.green && s[2] == key.blue) e.a = 0;
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                e = {to8(s[0], depth), to8(s[1], depth), to8(s[2], depth), to8(s[3], depth)};
                break;
            default: e = {colors[s[0]].red, colors[s[0]].green, colors[s[0]].blue, alphas[s[0]]};
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return result;
}

// ---- JPEG writing ----

// Solid 8x8 blocks, so that a high-quality JPEG gives back nearly the
// colours it was given.
Rgba blockColour(int x, int y) {
    const int bx = x / 8, by = y / 8;
    return {static_cast<uint8_t>(40 + bx * 90), static_cast<uint8_t>(200 - by * 70),
            static_cast<uint8_t>((bx + by) % 2 ? 230 : 20), 255};
}

void expectNear(const UIImage& image, int width, int height, const std::function<Rgba(int, int)>& expected,
                int tolerance) {
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    ASSERT_EQ(image.rgba().size(), static_cast<size_t>(width) * height * 4);
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba got = pixelAt(image, x, y), want = expected(x, y);
            worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
            ASSERT_EQ(got.a, want.a) << x << "," << y;
        }
    EXPECT_LE(worst, tolerance);
}

}  // namespace

TEST(UIImage, DecodesEveryPngColourTypeAndDepthToRgba) {
    const PngFormat formats[] = {
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"rgb8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"rgb16 with key", PNG_COLOR_TYPE_RGB, 16, false, true},
        {"rgb8 with key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"gray1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"gray2 interlaced", PNG_COLOR_TYPE_GRAY, 2, true, false},
        {"gray4 with key", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"gray8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"gray16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
        {"gray-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"gray-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette4 with alphas", PNG_COLOR_TYPE_PALETTE, 4, true, true},
        {"palette8 with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, true},
    };
    // An odd size so that the interlaced passes and the bit packing have
    // partial blocks and bytes.
    const int width = 13, height = 7;
    for (const PngFormat& format : formats) {
        SCOPED_TRACE(format.name);
        const PngImage png = writePng(format, width, height);
        auto image = UIImage::imageWithData(png.file);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width(), width);
        ASSERT_EQ(image->height(), height);
        ASSERT_EQ(image->rgba().size(), static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(pixelAt(*image, x, y), png.expected[static_cast<size_t>(y) * width + x])
                    << "at " << x << "," << y;
    }
}

TEST(UIImage, RefusesBrokenPngs) {
    const PngImage png = writePng({"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false}, 13, 7);
    ASSERT_NE(UIImage::imageWithData(png.file), nullptr);

    // Cut anywhere: inside the signature, the header, the data or before the end.
    for (size_t length : {size_t{0}, size_t{4}, size_t{8}, size_t{20}, size_t{33}, png.file.size() / 2,
                          png.file.size() - 13, png.file.size() - 1}) {
        std::vector<uint8_t> cut(png.file.begin(), png.file.begin() + length);
        EXPECT_EQ(UIImage::imageWithData(cut), nullptr) << "cut at " << length;
    }
    // A flipped bit in the image data fails its checksum.
    std::vector<uint8_t> corrupt = png.file;
    corrupt[png.file.size() - 20] ^= 0x01;
    EXPECT_EQ(UIImage::imageWithData(corrupt), nullptr);
    // The signature followed by garbage.
    std::vector<uint8_t> garbage(png.file.begin(), png.file.begin() + 8);
    garbage.resize(200, 0xA5);
    EXPECT_EQ(UIImage::imageWithData(garbage), nullptr);
}

TEST(UIImage, RefusesImagesTooLargeToDecode) {
    // A valid 1-bit image of about 67 megapixels: a few kilobytes of file that
    // would need over 250 MB of RGBA.
    const int side = 8200;
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        FAIL() << "libpng could not write the large image";
    }
    png_set_write_fn(png, &file, appendToVector, nullptr);
    png_set_IHDR(png, info, side, side, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((side + 7) / 8, 0);
    for (int y = 0; y < side; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    EXPECT_EQ(UIImage::imageWithData(file), nullptr);
}

TEST(UIImage, DecodesRgbGreyAndProgressiveJpegs) {
    const int width = 24, height = 16;
    auto rgbFill = [](int x, int y, uint8_t* s) {
        const Rgba c = blockColour(x, y);
        s[0] = c.r, s[1] = c.g, s[2] = c.b;
    };
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        auto rgb = UIImage::imageWithData(test_pictures::writeJpeg(width, height, JCS_RGB, 3, progressive, rgbFill));
        ASSERT_NE(rgb, nullptr);
        expectNear(*rgb, width, height, blockColour, 3);
    }

    auto greyOf = [](int x, int y) { return static_cast<uint8_t>(30 + (x / 8) * 80 + (y / 8) * 20); };
    auto grey = UIImage::imageWithData(test_pictures::writeJpeg(
        width, height, JCS_GRAYSCALE, 1, false, [&](int x, int y, uint8_t* s) { s[0] = greyOf(x, y); }));
    ASSERT_NE(grey, nullptr);
    expectNear(
        *grey, width, height,
        [&](int x, int y) {
            const uint8_t g = greyOf(x, y);
            return Rgba{g, g, g, 255};
        },
        2);
}

TEST(UIImage, DecodesCmykJpegsStoredInverted) {
    // Stored values are what each ink leaves white: 255 is no ink at all.
    const int width = 16, height = 16;
    auto stored = [](int x, int y, uint8_t* s) {
        s[0] = x < 8 ? 255 : 0;               // right half: full cyan
        s[1] = y < 8 ? 255 : 128;             // bottom half: some magenta
        s[2] = 255;                           // no yellow
        s[3] = (x < 8 && y < 8) ? 128 : 255;  // top-left: half black
    };
    auto image = UIImage::imageWithData(test_pictures::writeJpeg(width, height, JCS_CMYK, 4, false, stored));
    ASSERT_NE(image, nullptr);
    expectNear(
        *image, width, height,
        [&](int x, int y) {
            uint8_t s[4];
            stored(x, y, s);
            return Rgba{static_cast<uint8_t>(s[0] * s[3] / 255), static_cast<uint8_t>(s[1] * s[3] / 255),
                        static_cast<uint8_t>(s[2] * s[3] / 255), 255};
        },
        3);
}

TEST(UIImage, RefusesBrokenJpegsAndOtherBytes) {
    const std::vector<uint8_t> jpeg = test_pictures::writeJpeg(24, 16, JCS_RGB, 3, false, [](int x, int y, uint8_t* s) {
        const Rgba c = blockColour(x, y);
        s[0] = c.r, s[1] = c.g, s[2] = c.b;
    });
    ASSERT_NE(UIImage::imageWithData(jpeg), nullptr);

    for (size_t length : {size_t{2}, size_t{3}, size_t{40}, jpeg.size() / 2, jpeg.size() - 2}) {
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + length);
        EXPECT_EQ(UIImage::imageWithData(cut), nullptr) << "cut at " << length;
    }
    std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF};
    garbage.resize(300, 0x5A);
    EXPECT_EQ(UIImage::imageWithData(garbage), nullptr);

    // A frame header claiming 60000 x 60000 pixels.
    std::vector<uint8_t> huge = jpeg;
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    EXPECT_EQ(UIImage::imageWithData(huge), nullptr);

    for (const std::string text : {"", "GIF89a", "hello, world", "\x89PNG"}) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(UIImage::imageWithData(bytes), nullptr) << text;
    }
}

// Damaged scan data is refused, as a cut file is, rather than decoded into
// grey or shifted blocks; stray bytes before a marker, which some cameras
// write, are not damage. The fixtures are baseline JPEGs written by libjpeg
// (about 33 KB), damaged where each kind of damage sits.
TEST(UIImage, RefusesJpegsWithDamagedScanData) {
    uint32_t state = 7;
    auto noisy = [&](int x, int y, uint8_t* s) {
        state = state * 1103515245u + 12345u;
        const auto n = static_cast<int>((state >> 16) % 12);
        s[0] = static_cast<uint8_t>((x * 255 / 240 + n) & 0xFF);
        s[1] = static_cast<uint8_t>((y * 255 / 160 + n) & 0xFF);
        s[2] = static_cast<uint8_t>(((x + y) * 2 + n) & 0xFF);
    };
    const std::vector<uint8_t> clean = test_pictures::writeJpeg(200, 120, JCS_RGB, 3, false, noisy);
    ASSERT_GT(clean.size(), 20000u) << clean.size();
    ASSERT_LT(clean.size(), 45000u);
    const auto decoded = UIImage::imageWithData(clean);
    ASSERT_NE(decoded, nullptr);

    // Where the scan's entropy-coded data starts (after the SOS segment)
    // and ends (at the EOI marker).
    auto scanOf = [](const std::vector<uint8_t>& jpeg) {
        size_t sos = 0;
        while (sos + 3 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
        const size_t start = sos + 2 + (static_cast<size_t>(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
        return std::pair{sos, start};
    };
    const auto [sos, start] = scanOf(clean);
    const size_t end = clean.size() - 2;
    ASSERT_EQ(clean[end], 0xFF);
    ASSERT_EQ(clean[end + 1], 0xD9);

    // A run of one bits (stuffed FF 00 bytes) near the end of the scan,
    // where libjpeg decodes code by code: no Huffman code is that long.
    std::vector<uint8_t> ones = clean;
    for (size_t i = 0; i < 16; i += 2) ones[end - 400 + i] = 0xFF, ones[end - 400 + i + 1] = 0x00;
    EXPECT_EQ(UIImage::imageWithData(ones), nullptr) << "bad Huffman code";

    // A marker inside the scan data: the rest of the scan is missing.
    std::vector<uint8_t> marker = clean;
    marker[start + (end - start) / 3] = 0xFF;
    marker[start + (end - start) / 3 + 1] = 0xD9;
    EXPECT_EQ(UIImage::imageWithData(marker), nullptr) << "marker inside the data";

    // A restart marker out of order: the decoder would have to resync.
    const std::vector<uint8_t> restarts = test_pictures::writeJpeg(200, 120, JCS_RGB, 3, false, noisy, 1);
    ASSERT_NE(UIImage::imageWithData(restarts), nullptr);
    std::vector<uint8_t> resync = restarts;
    const size_t restartStart = scanOf(restarts).second;
    size_t rst = restartStart + (restarts.size() - restartStart) / 2;
    while (rst + 1 < restarts.size() &&
           !(restarts[rst] == 0xFF && restarts[rst + 1] >= 0xD0 && restarts[rst + 1] <= 0xD7))
        ++rst;
    ASSERT_LT(rst + 1, restarts.size());
    resync[rst + 1] = static_cast<uint8_t>(0xD0 + ((restarts[rst + 1] - 0xD0 + 4) & 7));
    EXPECT_EQ(UIImage::imageWithData(resync), nullptr) << "restart marker out of order";

    // Stray bytes before the SOS marker: the same picture.
    std::vector<uint8_t> stray = clean;
    stray.insert(stray.begin() + static_cast<long>(sos), {0x00, 0x11, 0x22});
    const auto strayed = UIImage::imageWithData(stray);
    ASSERT_NE(strayed, nullptr);
    EXPECT_TRUE(strayed->rgba() == decoded->rgba());
}

// An image made from file bytes hands out its rows one at a time, decoding
// as it goes; rows skipped are decoded and dropped. Each row must be the
// row rgba() holds, for rows read one after another and with gaps, and a
// file cut or damaged anywhere is refused when the image is made, not
// when it is drawn.
TEST(UIImage, RowsComeOneAtATimeAsTheWholeImageHasThem) {
    const int width = 13, height = 29;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const PngFormat& format : {PngFormat{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                                    PngFormat{"rgb8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                                    PngFormat{"palette4 interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true}})
        files.emplace_back(format.name, writePng(format, width, height).file);
    const auto fill = [](int x, int y, uint8_t* s) {
        s[0] = static_cast<uint8_t>(x * 19);
        s[1] = static_cast<uint8_t>(y * 7);
        s[2] = static_cast<uint8_t>(x * y);
    };
    const auto inks = [&fill](int x, int y, uint8_t* s) {
        fill(x, y, s);
        s[3] = static_cast<uint8_t>(200 - x);
    };
    files.emplace_back("jpeg", test_pictures::writeJpeg(width, height, JCS_RGB, 3, false, fill));
    files.emplace_back("progressive jpeg", test_pictures::writeJpeg(width, height, JCS_RGB, 3, true, fill));
    files.emplace_back("cmyk jpeg", test_pictures::writeJpeg(width, height, JCS_CMYK, 4, false, inks));
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const auto image = UIImage::imageWithData(file);
        ASSERT_NE(image, nullptr);
        const std::vector<uint8_t> whole = image->rgba();
        for (int step : {1, 3, height - 1}) {
            const auto rows = image->rows();
            ASSERT_NE(rows, nullptr);
            for (int y = step == 1 ? 0 : 2; y < height; y += step) {
                int pixels = 0;
                const uint8_t* row = rows->row(y, pixels);
                ASSERT_NE(row, nullptr) << "row " << y;
                ASSERT_EQ(pixels, width);
                EXPECT_EQ(std::memcmp(row, whole.data() + static_cast<size_t>(y) * width * 4, width * 4u), 0)
                    << "row " << y << " every " << step;
            }
        }
        // Cut inside the image data, just before the end, or with a bit
        // flipped in the data: refused at once.
        for (size_t length : {file.size() / 2, file.size() - 3}) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(UIImage::imageWithData(cut), nullptr) << "cut at " << length;
        }
    }
    // A flipped bit in an interlaced PNG's last pass fails its checksum.
    std::vector<uint8_t> corrupt = files[1].second;
    corrupt[corrupt.size() - 20] ^= 0x01;
    EXPECT_EQ(UIImage::imageWithData(corrupt), nullptr);
    // An image made from pixels hands out rows in place, a short buffer's
    // last row with the pixels it has.
    const UIImage made(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const auto rows = made.rows();
    int pixels = 0;
    ASSERT_NE(rows->row(0, pixels), nullptr);
    EXPECT_EQ(pixels, 3);
    EXPECT_EQ(rows->row(1, pixels)[0], 13);
    EXPECT_EQ(pixels, 1);
}
