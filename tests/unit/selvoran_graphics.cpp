// Raster pages: row codings, the page commands, picture placement, grey
// values and error diffusion, checked against examples worked by hand.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Graphics/Graphics.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A port that keeps every write; it fails the write numbered `failAt` (from 1).
struct CapturePort : CommPort {
    std::vector<Bytes> writes;
    std::vector<bool> intermediate;
    int failAt = 0;
    int GetPortMaxPacketSize() override { return 5120; }
    bool take(std::span<const std::uint8_t> bytes, bool gr, SelvoranLibError* error) {
        SelvoranError::Init(error);
        if (static_cast<int>(writes.size()) + 1 == failAt) {
            SelvoranError::Create(error, 4, "Write Error");
            writes.emplace_back();
            intermediate.push_back(gr);
            return false;
        }
        writes.emplace_back(bytes.begin(), bytes.end());
        intermediate.push_back(gr);
        return true;
    }
    bool WriteDataToDevice(std::span<const std::uint8_t> b, SelvoranLibError* e) override { return take(b, false, e); }
    bool WriteDataToDeviceGR(std::span<const std::uint8_t> b, SelvoranLibError* e) override { return take(b, true, e); }
    Bytes all() const {
        Bytes out;
        for (const Bytes& w : writes) out.insert(out.end(), w.begin(), w.end());
        return out;
    }
};

// A page from rows of '#' (black) and '.' (white).
BitmapIntData page(const std::vector<std::string>& rows) {
    BitmapIntData p = BitmapIntData::initWithSize(static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()));
    for (int y = 0; y < p.imgHeight; ++y)
        for (int x = 0; x < p.imgWidth; ++x) p.SetColor(x, y, rows[y][x] == '#' ? 0 : 1);
    return p;
}

std::string asText(const BitmapIntData& p) {
    std::string out;
    for (int y = 0; y < p.imgHeight; ++y) {
        if (y) out += '/';
        for (int x = 0; x < p.imgWidth; ++x) out += p.GetColor(x, y) == 0 ? '#' : '.';
    }
    return out;
}

// A picture of grey values, opaque.
BitmapData greys(int width, const std::vector<int>& values) {
    std::vector<std::uint8_t> rgba;
    for (int v : values) rgba.insert(rgba.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    return BitmapData::initWithImage(UIKit::UIImage(width, static_cast<int>(values.size()) / width, rgba));
}

std::size_t count(const Bytes& haystack, const Bytes& needle) {
    std::size_t n = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
        ++n;
    return n;
}

// SHA-256 of every write in order, each preceded by its length (so the
// packet boundaries count too), in hexadecimal.
std::string digest(const CapturePort& port) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (std::size_t i = 0; i < port.writes.size(); ++i) {
        const std::uint64_t size = port.writes[i].size() * 2 + (port.intermediate[i] ? 1 : 0);
        EVP_DigestUpdate(ctx, &size, sizeof size);
        EVP_DigestUpdate(ctx, port.writes[i].data(), port.writes[i].size());
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, md, &n);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) out += {hex[md[i] >> 4], hex[md[i] & 15]};
    return out;
}

// A picture with a bit of everything the path meets: a diagonal grey ramp
// with noise, solid black and white bands, a colour band, a band of partial
// transparency and a fully transparent block.
UIKit::UIImage mixedPicture(int width, int height) {
    std::minstd_rand noise(13);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            const int n = static_cast<int>(noise() % 65) - 32;
            const int v = std::clamp((x * 255 / width + y) % 256 + n, 0, 255);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
            p[3] = 255;
            if (y % 50 < 4) p[0] = p[1] = p[2] = y % 100 < 50 ? 0 : 255;
            if (y >= 100 && y < 140) {
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(255 - v);
                p[2] = static_cast<std::uint8_t>(x & 0xFF);
            }
            if (y >= 180 && y < 220) p[3] = static_cast<std::uint8_t>(x * 255 / width);
            if (y >= 240 && y < 260 && x < width / 3) p[3] = 0;
        }
    return UIKit::UIImage(width, height, std::move(rgba));
}

}  // namespace

TEST(RasterRows, FeRleRuns) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    Bytes ones300(300, 0xAA);
    const Case cases[] = {
        {Bytes(10, 0x00), {0x00, 0x00, 10}},                   // all white
        {Bytes(3, 0xFF), {0xFF, 0xFF, 3}},                     // all black
        {{0x00, 0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0xFF}},  // alternating: single bytes
        {{0x81, 0x81}, {0x81, 0x81, 2}},                       // a run of two is three bytes
        {ones300, {0xAA, 0xAA, 250, 0xAA, 0xAA, 50}},          // the 250-byte run limit
        {Bytes(251, 0x0F), {0x0F, 0x0F, 250, 0x0F}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Bytes out;
        Graphics::EncodeFERLE(c.in, out);
        EXPECT_EQ(out, c.out) << c.in.size();
    }
}

TEST(RasterRows, RowsCarryTheMarginAndTheDotsUpToTheLastBlackOne) {
    const BitmapIntData white = page({"................"});
    // Without black dots the row still goes out with its first (white) dot.
    EXPECT_EQ(Graphics::GetGraphicLine_NONE(white, 0, 576, 0), (Bytes{0x1B, 0x2A, 0x62, 0x31, 0x57, 0x00}));
    EXPECT_EQ(Graphics::GetGraphicLine_FERLE(white, 0, 576, 0), (Bytes{0x1B, 0x2A, 0x62, 0x31, 0x57, 0x00}));
    EXPECT_EQ(Graphics::GetGraphicLine_NONE(white, 0, 576, 48), cat({text("\x1B*b7W"), Bytes(7, 0)}));
    EXPECT_EQ(Graphics::GetGraphicLine_FERLE(white, 0, 576, 48), (Bytes{0x1B, 0x2A, 0x62, 0x33, 0x57, 0, 0, 7}));
    // Only the first dot black: one dot, that bit set.
    EXPECT_EQ(Graphics::GetGraphicLine_NONE(page({"#..............."}), 0, 576, 0), cat({text("\x1B*b1W"), {0x80}}));
    // Dots up to the last black one, after 3 margin bits.
    EXPECT_EQ(Graphics::GetGraphicLine_NONE(page({"#.#.#.##.#......"}), 0, 576, 3),
              cat({text("\x1B*b2W"), {0x15, 0x68}}));
    // Cut at the page edge: 10 dots wide page, margin 4, 6 dots.
    EXPECT_EQ(Graphics::GetGraphicLine_NONE(page({"################"}), 0, 10, 4),
              cat({text("\x1B*b2W"), {0x0F, 0xC0}}));
    // A picture no dot wide sends no row.
    EXPECT_FALSE(Graphics::GetGraphicLine_NONE(BitmapIntData::initWithSize(0, 1), 0, 576, 0));
}

TEST(RasterRows, ARowCutAtThePageEdgeKeepsTheDotsThatFit) {
    // A black row wider than the page: every margin within a byte and every
    // count of dots around one and two bytes.
    const BitmapIntData black = page({std::string(24, '#')});
    for (int margin = 0; margin < 10; ++margin)
        for (int dots = 1; dots <= 17; ++dots) {
            Bytes expected((margin + dots + 7) / 8, 0);
            for (int bit = margin; bit < margin + dots; ++bit) expected[bit / 8] |= 0x80 >> (bit % 8);
            const Bytes row = cat({text("\x1B*b" + std::to_string(expected.size()) + "W"), expected});
            EXPECT_EQ(Graphics::GetGraphicLine_NONE(black, 0, margin + dots, margin), row) << margin << " " << dots;
        }
}

TEST(RasterPages, UncompressedWorkedExampleAndRowPositions) {
    CapturePort port;
    SelvoranLibError err;
    ASSERT_TRUE(Graphics::CompressBitmap_NONE(&port, page({"########"}), 204, 0, 1, 576, true, -1, &err));
    EXPECT_EQ(port.all(), cat({{0x1C, 0x3C, 0x45, 0x50, 0x4F, 0x53, 0x3E, 0x18},
                               text("\x1B*t204R\x1B&l17P\x1B&l592T"),
                               text("\x1B*b0M\x1B*p16Y\x1B*p0X\x1B*b1W"),
                               {0xFF},
                               text("\x1B*rB")}));

    // FE-RLE: rows 0, 100 and 200 are each preceded by a horizontal margin 0.
    CapturePort tall;
    std::vector<std::string> rows(250, "#.......");
    ASSERT_TRUE(Graphics::CompressBitmap_FERLE(&tall, page(rows), 204, 0, 250, 576, false, 0, &err));
    EXPECT_EQ(count(tall.all(), text("\x1B*p0X")), 1u + 3u);
    EXPECT_EQ(count(tall.all(), text("\x1B*b1W\x80")), 250u);
}

TEST(RasterPages, SentInPacketsAndStoppedByAFailedWrite) {
    // 2000 rows of bytes 55 AA 55 AA ... (no runs): 78 bytes a row, past 5120
    // every 66 rows.
    std::vector<std::string> rows(2000, std::string(576, '.'));
    for (auto& r : rows)
        for (std::size_t x = 0; x < r.size(); ++x)
            if ((x % 2) ^ ((x / 8) % 2)) r[x] = '#';
    const BitmapIntData tall = page(rows);
    CapturePort port;
    SelvoranLibError err;
    ASSERT_TRUE(Graphics::CompressBitmap_FERLE(&port, tall, 204, 0, 2000, 576, false, 16, &err));
    ASSERT_GT(port.writes.size(), 20u);
    for (std::size_t i = 0; i + 1 < port.writes.size(); ++i) {
        EXPECT_GE(port.writes[i].size(), 5120u);
        EXPECT_LT(port.writes[i].size(), 5120u + 200u);
        EXPECT_TRUE(port.intermediate[i]);
    }
    EXPECT_FALSE(port.intermediate.back());

    for (bool ferle : {true, false}) {
        CapturePort failing;
        failing.failAt = 2;
        SelvoranLibError e;
        const bool sent = ferle ? Graphics::CompressBitmap_FERLE(&failing, tall, 204, 0, 2000, 576, false, 16, &e)
                                : Graphics::CompressBitmap_NONE(&failing, tall, 204, 0, 2000, 576, false, 16, &e);
        EXPECT_FALSE(sent);
        EXPECT_EQ(failing.writes.size(), 2u) << "nothing after the failed write";
        EXPECT_EQ(e.code, 4);
        EXPECT_EQ(e.description, "Write Error");
    }
}

TEST(PicturePlacement, AlignmentAndScalingTable) {
    struct Case {
        int w, h, alignment, scaling, width;
        int margin, outWidth, outHeight;  // margin -1: refused
    };
    const int P = 576;
    const Case cases[] = {
        {100, 50, -2, 0, 0, 476, 100, 50},    {100, 50, -1, 0, 0, 238, 100, 50},
        {100, 50, 0, 0, 0, 0, 100, 50},       {100, 50, 30, 0, 0, 30, 100, 50},
        {101, 50, -1, 0, 0, 237, 101, 50},    {100, 50, -2, 1, 0, 0, 576, 288},
        {100, 50, -1, 1, 0, 0, 576, 288},     {100, 50, 0, 1, 0, 0, 576, 288},
        {100, 50, 100, 1, 0, 100, 476, 238},  {100, 50, -2, 2, 200, 376, 200, 100},
        {100, 50, -1, 2, 200, 188, 200, 100}, {100, 50, 0, 2, 200, 0, 200, 100},
        {100, 50, 7, 2, 200, 7, 200, 100},    {100, 50, 0, 2, 0, 0, 100, 50},
        {100, 50, 0, 2, 577, -1, 0, 0},       {100, 50, 400, 2, 200, -1, 0, 0},
        {100, 50, 576, 0, 0, -1, 0, 0},       {100, 50, -3, 0, 0, -1, 0, 0},
        {600, 50, 0, 0, 0, 0, 600, 50},       {600, 50, -1, 0, 0, -1, 0, 0},
        {600, 50, -2, 0, 0, -1, 0, 0},        {600, 100, 0, 1, 0, 0, 576, 96},
        {1, 200, 0, 1, 0, -1, 0, 0},  // 576 x 115 200 rows: taller than a page may be
        {10, 65535, 0, 0, 0, 0, 10, 65535},   {10, 65536, 0, 0, 0, -1, 0, 0},  // a page's most rows, and one more
        {576, 65535, 0, 1, 0, 0, 576, 65535}, {576, 65536, 0, 1, 0, -1, 0, 0},
        {1000, 1, 0, 1, 0, -1, 0, 0},  // 0 rows once fitted
        {0, 10, 0, 0, 0, -1, 0, 0},           {10, 0, 0, 1, 0, -1, 0, 0},
        {100, 50, 0, 3, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " align " + std::to_string(c.alignment) +
                     " scaling " + std::to_string(c.scaling) + " width " + std::to_string(c.width));
        SelvoranLibError err;
        const auto placed = Graphics::ImagePlacement(c.w, c.h, c.alignment, c.scaling, c.width, P, &err);
        if (c.margin < 0) {
            EXPECT_FALSE(placed);
            EXPECT_TRUE(err.code == 1 || err.code == 2) << err.code;
            continue;
        }
        ASSERT_TRUE(placed) << err.code << " " << err.description;
        EXPECT_EQ(placed->leftMargin, c.margin);
        EXPECT_EQ(placed->width, c.outWidth);
        EXPECT_EQ(placed->height, c.outHeight);
    }
}

TEST(PictureDither, GreyValuesAndPremultipliedAlpha) {
    const std::vector<std::uint8_t> rgba = {255, 0,  0,  255, 0,   255, 0,   255, 0,   0,   255, 255,
                                            90,  90, 90, 255, 255, 255, 255, 0,   200, 100, 50,  255};
    const BitmapData data = BitmapData::initWithImage(UIKit::UIImage(6, 1, rgba));
    const int expected[] = {76, 150, 28, 90, 255 /* transparent is the paper's white */, 124};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Graphics::CalcGreyColor(data, x, 0), expected[x]) << x;
    // Partly transparent: the premultiplied colours plus 255 - alpha, then
    // the grey rule. Black at alpha 64 is 191; red at 128 is (128 + 127,
    // 127, 127) = 76.5 + 74.93 + 13.97, so 165.
    const BitmapData faded = BitmapData::initWithImage(UIKit::UIImage(3, 1, {0, 0, 0, 64, 255, 0, 0, 128, 0, 0, 0, 0}));
    EXPECT_EQ(Graphics::CalcGreyColor(faded, 0, 0), 191);
    EXPECT_EQ(Graphics::CalcGreyColor(faded, 1, 0), 165);
    EXPECT_EQ(Graphics::CalcGreyColor(faded, 2, 0), 255);
}

// Worked by hand: errors shifted right by 4 (rounding down), 7/16 right,
// 3/16 below left, 5/16 below, 1/16 below right.
TEST(PictureDither, SmallRampsWorkedByHand) {
    // 64 -> black, e 64, +28 right; 128+28 = 156 white, e -99, -44 right;
    // 192-44 = 148 white, e -107, -47 right; 100-47 = 53 black.
    EXPECT_EQ(asText(Graphics::ditherImageFloydSteinberg(greys(4, {64, 128, 192, 100}), 4, 1)), "#..#");
    // Two rows of 100: row 0 black (e 100: +43 right, +31 below, +6 below
    // right), then 143 white (e -112: -21 below left, -35 below); row 1:
    // 110 black (e 110: +48 right), then 100 - 29 + 48 = 119 black.
    EXPECT_EQ(asText(Graphics::ditherImageFloydSteinberg(greys(2, {100, 100, 100, 100}), 2, 2)), "#./##");
    // Pure black and white take no error.
    EXPECT_EQ(asText(Graphics::ditherImageFloydSteinberg(greys(4, {120, 255, 0, 255}), 4, 1)), "#.#.");
    // Nearest neighbour: 2 source pixels to 4 dots, 2 rows to 1.
    EXPECT_EQ(asText(Graphics::ditherImageFloydSteinberg(greys(2, {0, 255, 255, 0}), 4, 1)), "##..");
    // Last black column of each row.
    const BitmapIntData p = Graphics::ditherImageFloydSteinberg(greys(4, {0, 0, 255, 255, 255, 255, 255, 255}), 4, 2);
    EXPECT_EQ(p.GetLastByteWrote(0), 2);
    EXPECT_EQ(p.GetLastByteWrote(1), 1);
}

TEST(BarcodePages, BarsRepeatedToTheHeightAndAligned) {
    const Bytes row = {0xA0, 0x01};
    const BitmapIntData bars = Graphics::ditherBarcode(row, 3);
    EXPECT_EQ(asText(bars), "#.#............#/#.#............#/#.#............#");
    // A 36-byte row (288 dots) centred on a 384-dot page: margin 48.
    EXPECT_EQ(Graphics::AlignedMargin(-1, 288, 384), 48);
    EXPECT_EQ(Graphics::AlignedMargin(-2, 288, 384), 96);
    CapturePort port;
    SelvoranLibError err;
    ASSERT_TRUE(Graphics::BarcodeToBuffer(&port, 1, Bytes(36, 0xFF), 203, -1, 2, 384, false, &err));
    EXPECT_EQ(count(port.all(), cat({text("\x1B*b6W"), {0x00, 0x00, 6, 0xFF, 0xFF, 36}})), 2u);
    EXPECT_FALSE(Graphics::BarcodeToBuffer(&port, 1, {}, 203, -1, 2, 384, false, &err));
    EXPECT_EQ(err.description, "Barcode Data Null");
    EXPECT_FALSE(Graphics::BarcodeToBuffer(&port, 1, Bytes(49, 0xFF), 203, -1, 2, 384, false, &err));
    EXPECT_EQ(err.code, 2);
}

// The whole path from picture to page bytes, pinned for a larger picture at
// each scaling, both row codings, a picture cut at the page edge and an odd
// number of rows. The digests were taken from the straightforward
// implementation (whole-picture copy, whole page, then the rows) and must not
// change with faster code.
TEST(PictureDither, LargerPicturesGiveThePinnedPages) {
    struct Case {
        const char* name;
        int compression, alignment, scaling, width, pageWidth;
        bool addPageWidth;
        const char* sha256;
    };
    const Case cases[] = {
        {"own size, FE-RLE", 1, 0, 0, 0, 576, false,
         "448507ac8b37003465213c28f862f6eee9fa505ec2c093894f5d256e64d820d5"},
        {"own size, plain", 0, 0, 0, 0, 576, true, "e0a73a5a101e37caa95d5583bb0e18fdc66304f28bdb4a40a05b8aec85e8b2fe"},
        {"fitted beside a margin of 100", 1, 100, 1, 0, 608, false,
         "68d89a63c9d410b92c9fced3a877c7e731112fd9d3cafdfc67d6d5f14b4c6372"},
        {"scaled to 200, centred", 1, -1, 2, 200, 576, false,
         "74e3aa52f63660281c8336e5bb6982ecdeea762f4958774eb3c525c6da228f77"},
        {"scaled to 200, right, plain", 0, -2, 2, 200, 576, false,
         "6af9724493c5b5b123f37b7dc41861e4bf1d3faa993212871272a70c5f311d96"},
        {"cut at the page edge", 1, 0, 0, 0, 384, false,
         "98d3c02a2ef5faffecd61155f4dded8ea4250178d21b6c00a1c46eff6f388b17"},
        {"placed at 37", 1, 37, 0, 0, 608, true, "562c3373e04a4ca1fdd91642747ee25e632b9d250dabbab3a443e379c3bec2b3"},
        {"333 wide and 173 rows, an odd number", 1, -1, 2, 333, 576, false,
         "3787eaa24fa3b242105e97975f0b2dba02a60bf1f756a3087ceb7d7c7a1724a9"},
        {"333 wide at 5, plain", 0, 5, 2, 333, 608, true,
         "013ea86f26010d262e446616660d49b443037ad61d755b46890e533c64775369"},
    };
    const UIKit::UIImage picture = mixedPicture(576, 300);
    // The picture laid over white paper by hand: each colour drawn
    // premultiplied, plus 255 - alpha, and opaque. Its transparent rows
    // must print as this opaque picture does.
    auto overPaper = [](const UIKit::UIImage& image) {
        std::vector<std::uint8_t> rgba = image.rgba();
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const unsigned a = rgba[i + 3];
            for (std::size_t c = i; c < i + 3; ++c)
                rgba[c] = static_cast<std::uint8_t>((rgba[c] * a + 127) / 255 + 255 - a);
            rgba[i + 3] = 255;
        }
        return UIKit::UIImage(image.width(), image.height(), std::move(rgba));
    };
    const UIKit::UIImage opaque = overPaper(picture);
    auto page = [](const UIKit::UIImage& image, const Case& c) {
        CapturePort port;
        SelvoranLibError err;
        EXPECT_TRUE(Graphics::ImageToBuffer(&port, c.compression, &image, 204, c.alignment, c.scaling, c.width,
                                            c.pageWidth, c.addPageWidth, -1, &err))
            << c.name;
        return digest(port);
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page(picture, c), c.sha256) << c.name;
        EXPECT_EQ(page(opaque, c), c.sha256) << c.name;
    }
    // Pixels the picture lacks (a short buffer) read as transparent: white.
    std::vector<std::uint8_t> shortRgba = mixedPicture(100, 30).rgba();
    shortRgba.resize(shortRgba.size() / 2 + 3);
    const UIKit::UIImage cut(100, 30, shortRgba);
    std::vector<std::uint8_t> padded(shortRgba.begin(), shortRgba.end() - 3);
    padded.resize(100 * 30 * 4, 0);
    const Case fitted{"short buffer", 1, 0, 1, 0, 576, false, ""};
    EXPECT_EQ(page(cut, fitted), page(overPaper(UIKit::UIImage(100, 30, padded)), fitted));
    EXPECT_EQ(page(cut, fitted), "f0eb455e9467754da1086b1b58c53be0f34844905c3f0701b0bb1262f09f3f94");
}
