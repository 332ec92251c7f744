// One-dimensional barcode rows and their human-readable texts, read back
// with zxing-cpp as the independent decoder; and the Code 128 data that the
// printer device builds, fed through the encoder and read back as well.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Barcode/Barcode.h"
#include "Selvoran/Barcode/BarcodeSymbol.h"
#include "Sources/Printer/Code128Data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Encoded {
    std::optional<Bytes> row;
    std::string hri;
    SelvoranLibError err;
};

Encoded encode(BarcodeType type, const Bytes& data, int width = 2) {
    Encoded e;
    Barcode b;
    e.row = b.GetBarcodeDotLine(data, type, &e.hri, width, &e.err);
    return e;
}

// One character per dot, "1" for black.
std::string dots(const Bytes& row) {
    std::string s;
    for (std::uint8_t b : row)
        for (int k = 7; k >= 0; --k) s.push_back(((b >> k) & 1) ? '1' : '0');
    return s;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
}

// The row as a picture 40 dots high with 40 white dots on each side, read by
// zxing for the one format.
std::optional<std::string> decode(const Bytes& row, ZXing::BarcodeFormat format) {
    const std::string line = dots(row);
    const int quiet = 40, height = 40;
    const int width = static_cast<int>(line.size()) + 2 * quiet;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 255);
    for (int y = 0; y < height; ++y)
        for (std::size_t x = 0; x < line.size(); ++x)
            if (line[x] == '1') pixels[static_cast<std::size_t>(y * width + quiet) + x] = 0;
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setReturnCodabarStartEnd(true);
    const auto result =
        ZXing::ReadBarcode(ZXing::ImageView(pixels.data(), width, height, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid() || result.format() != format) return std::nullopt;
    return result.text();
}

const std::string kFFFD = "\xEF\xBF\xBD";

// ---------------------------------------------------------------------------
// Every symbology, read back by zxing at two bar widths.

struct ReadCase {
    BarcodeType type;
    std::string data;
    ZXing::BarcodeFormat format;
    std::string read;  // what zxing reads
    std::string hri;
};

TEST(BarcodeRows, ZxingReadsEverySymbology) {
    using F = ZXing::BarcodeFormat;
    const std::string esc = "\x1B";
    const std::vector<ReadCase> cases = {
        {BARCODE_UPCA, "03600029145", F::UPCA, "036000291452", "036000291452"},
        {BARCODE_UPCA, "012345678905", F::UPCA, "012345678905", "012345678905"},
        {BARCODE_EAN13, "400638133393", F::EAN13, "4006381333931", "4006381333931"},
        {BARCODE_EAN8, "9638507", F::EAN8, "96385074", "96385074"},
        {BARCODE_EAN8, "96385074", F::EAN8, "96385074", "96385074"},
        {BARCODE_CODE39, "ABC-123 $/+%.", F::Code39, "ABC-123 $/+%.", "*ABC-123 $/+%.*"},
        {BARCODE_ITF, "12345678", F::ITF, "12345678", "12345678"},
        {BARCODE_ITF, "1234567", F::ITF, "01234567", "01234567"},
        {BARCODE_ITF, "3141592", F::ITF, "73141592", "73141592"},
        {BARCODE_CODABAR, "A1234B", F::Codabar, "A1234B", "A1234B"},
        {BARCODE_CODABAR, "C$-:/.+09D", F::Codabar, "C$-:/.+09D", "C$-:/.+09D"},
        {BARCODE_CODE93, "CODE 93-./$+%", F::Code93, "CODE 93-./$+%", esc + "CODE 93-./$+%" + esc},
        {BARCODE_CODE93, "Hello, World! ~{}@`[]:;?_|", F::Code93, "Hello, World! ~{}@`[]:;?_|",
         esc + "Hello, World! ~{}@`[]:;?_|" + esc},
        {BARCODE_CODE93, "a", F::Code93, "a", esc + "a" + esc},
        {BARCODE_CODE128, "{BHello, World!", F::Code128, "Hello, World!", "Hello, World!"},
        {BARCODE_CODE128, std::string("{C\x0C\x22\x38", 5), F::Code128, "123456", "123456"},
        {BARCODE_CODE128, std::string("{BAB{C\x0C\x22{BC", 11), F::Code128, "AB1234C", "AB1234C"},
        {BARCODE_CODE128, std::string("{AAB\x09{Bcd", 9), F::Code128, "AB\tcd", "AB\tcd"},
        {BARCODE_CODE128, std::string("{C\x00\x63", 4), F::Code128, "0099", "0099"},
        // Code 32: 12345678 gets the check digit 8; 123456788 is 3PRM8N in base 32.
        {BARCODE_CODE32, "12345678", F::Code39, "3PRM8N", "A123456788"},
        {BARCODE_CODE32, "123456788", F::Code39, "3PRM8N", "A123456788"},
    };
    for (const ReadCase& c : cases) {
        for (int width : {2, 3}) {
            SCOPED_TRACE(c.data + " width " + std::to_string(width));
            const Encoded e = encode(c.type, bytes(c.data), width);
            ASSERT_TRUE(e.row) << e.err.description;
            EXPECT_FALSE(e.err.isSet());
            EXPECT_EQ(e.hri, c.hri);
            EXPECT_EQ(decode(*e.row, c.format), c.read);
        }
    }
}

TEST(BarcodeRows, Ean13ParityOfEveryFirstDigit) {
    for (char first = '0'; first <= '9'; ++first) {
        const std::string twelve = std::string(1, first) + "23456789012";
        const Encoded e = encode(BARCODE_EAN13, bytes(twelve));
        ASSERT_TRUE(e.row);
        ASSERT_EQ(e.hri.size(), 13u);
        EXPECT_EQ(e.hri.substr(0, 12), twelve);
        EXPECT_EQ(decode(*e.row, ZXing::BarcodeFormat::EAN13), e.hri) << twelve;
    }
}

TEST(BarcodeRows, UpceCompressionRulesAndParities) {
    // Digits 1-9 of the UPC-A number, one for each compression rule; the
    // eleventh digit runs through 0-9 so the check digit takes every value.
    const std::vector<std::string> rules = {
        "123450000",  // sixth digit not 0 (the eleventh must be 5-9)
        "123400000",  // fifth not 0
        "123000004",  // fourth and fifth 0, third >= 3
        "120000034",  // third <= 2
    };
    for (char ns : {'0', '1'}) {
        for (char last = '0'; last <= '9'; ++last) {
            for (std::size_t r = 0; r < rules.size(); ++r) {
                if (r == 0 && last < '5') continue;
                const std::string upca = std::string(1, ns) + rules[r] + last;
                std::string six;
                switch (r) {
                case 0: six = std::string("12345") + last; break;
                case 1: six = std::string("1234") + last + "4"; break;
                case 2: six = std::string("1234") + last + "3"; break;
                default: six = std::string("1234") + last + "0"; break;
                }
                SCOPED_TRACE(upca);
                const Encoded e = encode(BARCODE_UPCE, bytes(upca));
                ASSERT_TRUE(e.row) << e.err.description;
                EXPECT_EQ(e.hri, six);
                const auto read = decode(*e.row, ZXing::BarcodeFormat::UPCE);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->substr(0, 7), std::string(1, ns) + six);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Worked examples and the library's own choices.

TEST(BarcodeRows, UpcaOfElevenDigitsAtWidthTwo) {
    const Encoded e = encode(BARCODE_UPCA, bytes("03600029145"), 2);
    ASSERT_TRUE(e.row);
    EXPECT_EQ(e.hri, "036000291452");
    // 95 modules, 190 dots, in 24 bytes: the row is 192 dots wide.
    EXPECT_EQ(e.row->size(), 24u);
    EXPECT_EQ(trimmed(dots(*e.row)).size(), 190u);
}

// A given check digit must be the right one, and UPC-E's compression may drop
// only zeros: otherwise the symbol would scan as another number.
TEST(BarcodeRows, WrongCheckDigitsAndLostDigitsAreRefused) {
    struct Case {
        BarcodeType type;
        const char* right;
        const char* wrong;
    };
    const Case cases[] = {
        {BARCODE_UPCA, "036000291452", "036000291453"}, {BARCODE_EAN13, "4006381333931", "4006381333932"},
        {BARCODE_EAN8, "96385074", "96385075"},         {BARCODE_UPCE, "012345000058", "012345000059"},
        {BARCODE_CODE32, "123456788", "123456787"},     {BARCODE_UPCE, "04210000526", "04211110526"},
        {BARCODE_UPCE, "01230000045", "01230010045"},   {BARCODE_UPCE, "01200000345", "01200010345"},
        {BARCODE_UPCE, "01230000045", "01230000145"},  // third digit 3 or more: the eighth is dropped too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrong);
        EXPECT_TRUE(encode(c.type, bytes(c.right)).row) << c.right;
        const Encoded wrong = encode(c.type, bytes(c.wrong));
        EXPECT_FALSE(wrong.row);
        EXPECT_EQ(wrong.err.code, 10);
    }
    // The UPC-E that is printed scans as its UPC-E number.
    const Encoded e = encode(BARCODE_UPCE, bytes("04210000526"));
    ASSERT_TRUE(e.row);
    EXPECT_EQ(decode(*e.row, ZXing::BarcodeFormat::UPCE), "04252614");
}

TEST(BarcodeRows, BarWidthMultipliesEveryModule) {
    const std::vector<std::pair<BarcodeType, std::string>> cases = {
        {BARCODE_UPCA, "03600029145"}, {BARCODE_CODE39, "AB"},      {BARCODE_ITF, "1234"},
        {BARCODE_CODABAR, "A1B"},      {BARCODE_CODE93, "Ab"},      {BARCODE_CODE128, "{BHi"},
        {BARCODE_UPCE, "01234500007"}, {BARCODE_CODE32, "12345678"}};
    for (const auto& [type, data] : cases) {
        SCOPED_TRACE(data);
        const Encoded one = encode(type, bytes(data), 1);
        const Encoded three = encode(type, bytes(data), 3);
        ASSERT_TRUE(one.row && three.row);
        std::string tripled;
        for (char c : trimmed(dots(*one.row))) tripled.append(3, c);
        EXPECT_EQ(trimmed(dots(*three.row)), tripled);
        EXPECT_EQ(one.hri, three.hri);
    }
}

// Modules of Code 128 symbols from their bar and space widths.
std::string modules(std::initializer_list<const char*> widths) {
    std::string s;
    for (const char* w : widths)
        for (int i = 0; w[i]; ++i) s.append(static_cast<std::size_t>(w[i] - '0'), i % 2 == 0 ? '1' : '0');
    return s;
}

TEST(BarcodeRows, Code128StartDataCheckStop) {
    // START B, H, i, check (104 + 40 + 2 x 73) mod 103 = 84, STOP.
    const Encoded e = encode(BARCODE_CODE128, bytes("{BHi"), 1);
    ASSERT_TRUE(e.row);
    EXPECT_EQ(trimmed(dots(*e.row)), modules({"211214", "231113", "142112", "124112", "2331112"}));
    EXPECT_EQ(e.hri, "Hi");
}

TEST(BarcodeRows, Code128PairsAndBytesTheSetLacks) {
    const auto row = [](std::string data) { return encode(BARCODE_CODE128, bytes(data), 1); };
    // Selecting the set in use is left out of the symbol.
    EXPECT_EQ(row("{B{BAB").row, row("{BAB").row);
    // What the set in use cannot carry is refused, never left out of the
    // bars while the text keeps it: SHIFT in set C, a tab in set B, "a" in
    // set A, an unknown pair, a symbol without characters.
    for (const std::string& data : {std::string("{C{S\x0C", 5), std::string("{BA\tB"), std::string("{AAa"),
                                    std::string("{BA{XB"), std::string("{B"), std::string("{B{C")}) {
        const Encoded refused = row(data);
        EXPECT_FALSE(refused.row) << data;
        EXPECT_EQ(refused.err.code, 10) << data;
    }
    // A SHIFT takes the next byte from the other of sets A and B, so the bars
    // read as the text: "a" after a SHIFT in set A, SOH after one in set B.
    const Encoded shift = row("{A{Sa");
    ASSERT_TRUE(shift.row);
    EXPECT_EQ(decode(*shift.row, ZXing::BarcodeFormat::Code128), "a");
    EXPECT_EQ(shift.hri, "a");
    const Encoded soh = row("{BA{S\x01");
    ASSERT_TRUE(soh.row);
    EXPECT_EQ(decode(*soh.row, ZXing::BarcodeFormat::Code128), "A\x01");
}

TEST(BarcodeRows, Code39FramingGivesOneStarAtEachEnd) {
    const Encoded plain = encode(BARCODE_CODE39, bytes("ABC"));
    ASSERT_TRUE(plain.row);
    EXPECT_EQ(plain.hri, "*ABC*");
    for (const char* text : {"*ABC", "ABC*", "*ABC*"}) {
        const Encoded e = encode(BARCODE_CODE39, bytes(text));
        EXPECT_EQ(e.row, plain.row) << text;
        EXPECT_EQ(e.hri, "*ABC*") << text;
    }
    // A "*" that neither starts nor ends the text would stop a scanner
    // there: refused, not printed as the shorter code before it.
    for (const char* refused : {"", "*", "**", "***", "AB*CD", "*AB*CD*", "ABC*de", "A**", "**A"}) {
        const Encoded e = encode(BARCODE_CODE39, bytes(refused));
        EXPECT_FALSE(e.row) << refused;
        EXPECT_EQ(e.err.code, 10) << refused;
        EXPECT_EQ(e.err.description, Barcode::kDataNotSupported) << refused;
    }
}

TEST(BarcodeRows, ItfCheckDigitInFrontAndEmptyText) {
    EXPECT_EQ(encode(BARCODE_ITF, bytes("123")).hri, "6123");
    EXPECT_EQ(encode(BARCODE_ITF, bytes("505")).hri, "0505");  // sum 30
    EXPECT_EQ(encode(BARCODE_ITF, {}, 1).err.code, 10) << "no digits: only start and stop, which read as nothing";
    EXPECT_EQ(encode(BARCODE_CODE93, {}, 1).err.code, 10);
}

TEST(BarcodeRows, CodabarNeedsItsStartAndStop) {
    const Encoded framed = encode(BARCODE_CODABAR, bytes("A1234B"), 1);
    ASSERT_TRUE(framed.row);
    EXPECT_EQ(framed.hri, "A1234B");
    EXPECT_EQ(decode(*framed.row, ZXing::BarcodeFormat::Codabar), "A1234B");
    // A start/stop letter anywhere inside is refused, next to either end too.
    for (const char* text : {"1234", "A1234", "1234B", "A12C34B", "AB1234B", "A1234CB", "ADB", "A", ""})
        EXPECT_EQ(encode(BARCODE_CODABAR, bytes(text), 1).err.code, 10) << text;
}

TEST(BarcodeRows, Code93ExpandsAndMarksControls) {
    const Encoded a = encode(BARCODE_CODE93, bytes("a"), 1);
    ASSERT_TRUE(a.row);
    // Start, (+), A, C, K, stop with its termination bar.
    EXPECT_EQ(trimmed(dots(*a.row)).size(), 9u * 5 + 10);
    const Encoded ctl = encode(BARCODE_CODE93, bytes("A\tB\x7F"));
    ASSERT_TRUE(ctl.row);
    EXPECT_EQ(ctl.hri,
              "\x1B"
              "A" +
                  kFFFD + "B" + kFFFD + "\x1B");
    EXPECT_EQ(decode(*ctl.row, ZXing::BarcodeFormat::Code93), "A\tB\x7F");
}

// The text line shows the data as given: Code 93's ESC framing and its
// marked control characters leave no glyph (no box) on the picture.
TEST(BarcodeRows, Code93TextLineShowsTheDataWithoutMarks) {
    for (const auto& [data, shown] : {std::pair{"Code 93!", "Code 93!"}, std::pair{"A\tB\x7F", "AB"}}) {
        const Encoded e = encode(BARCODE_CODE93, bytes(data), 2);
        ASSERT_TRUE(e.row) << data;
        const int width = static_cast<int>(e.row->size()) * 8;
        const auto line = Barcode::GetHRIImage(e.hri, width, 90);
        const auto plain = Barcode::GetHRIImage(shown, width, 90);
        ASSERT_TRUE(line && plain) << data;
        EXPECT_EQ(line->height(), plain->height()) << data;
        EXPECT_TRUE(line->rgba() == plain->rgba()) << data;
    }
}

TEST(BarcodeRows, ZeroByteEndsTheText) {
    const Encoded e = encode(BARCODE_UPCA, bytes(std::string("03600029145\0xyz", 15)));
    ASSERT_TRUE(e.row);
    EXPECT_EQ(e.hri, "036000291452");
}

// Modules placed as whole bytes land where run-by-run placement puts them,
// at every bit offset, at the row's end and past it.
TEST(BarcodeRows, ModulesPlaceAsTheirRuns) {
    for (const std::uint32_t bits : {0x8000u, 0x0001u, 0xE8BAu, 0xFFFFu, 0x0u, 0x1FFFFFFu}) {
        for (const int count : {1, 9, 16, 25}) {
            for (const long long from : {0LL, 1LL, 5LL, 7LL, 8LL, 13LL, 4064LL, 4070LL, 4079LL}) {
                BarcodeSymbol byRuns, byBytes;
                byRuns.clear();
                byBytes.clear();
                byRuns.run(false, from);
                byBytes.run(false, from);
                byRuns.pattern(bits, count);
                byBytes.modules(bits, count);
                byBytes.modules(0x5, 3);  // the next one goes on from there
                byRuns.pattern(0x5, 3);
                SCOPED_TRACE(testing::Message() << std::hex << bits << std::dec << " x" << count << " at " << from);
                EXPECT_EQ(byBytes.position, byRuns.position);
                EXPECT_EQ(byBytes.lastBar, byRuns.lastBar);
                EXPECT_EQ(std::memcmp(byBytes.row, byRuns.row, sizeof byRuns.row), 0);
            }
        }
    }
}

TEST(BarcodeRows, SymbolsWiderThanTheRowAreRefused) {
    // No printer is 4080 dots wide: such a symbol is refused whole.
    for (int width : {100, 1000, INT_MAX}) {
        const Encoded e = encode(BARCODE_CODE93, bytes("0123456789012345678901234567890123456789"), width);
        EXPECT_FALSE(e.row);
        EXPECT_EQ(e.err.code, 2);
        EXPECT_EQ(e.err.description, Barcode::kWidthOverflow);
    }
}

TEST(BarcodeRows, NullSlotsAreAllowed) {
    Barcode b;
    const Bytes data = bytes("ABC");
    EXPECT_TRUE(b.GetBarcodeDotLine(data, BARCODE_CODE39, nullptr, 2, nullptr));
    EXPECT_FALSE(b.GetBarcodeDotLine(data, BARCODE_UPCA, nullptr, 2, nullptr));
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(BarcodeRows, RefusedInput) {
    struct Case {
        BarcodeType type;
        std::string data;
        int code;
        const char* description;
        int width = 2;
    };
    const std::string data = Barcode::kDataNotSupported;
    const std::vector<Case> cases = {
        {0, "123", 2, Barcode::kTypeNotFound},
        {-11, "123", 2, Barcode::kTypeNotFound},
        {BARCODE_2D_QRCODE, "123", 2, Barcode::kTypeNotFound},
        {BARCODE_UPCA, "0360002914", 10, Barcode::kDataNotSupported},
        {BARCODE_UPCA, "0360002914523", 10, Barcode::kDataNotSupported},
        {BARCODE_UPCA, "0360002914A", 10, Barcode::kDataNotSupported},
        {BARCODE_EAN13, "40063813339", 10, Barcode::kDataNotSupported},
        {BARCODE_EAN8, "963850", 10, Barcode::kDataNotSupported},
        {BARCODE_EAN8, "963850 ", 10, Barcode::kDataNotSupported},
        {BARCODE_UPCE, "21234500007", 10, Barcode::kDataNotSupported},  // number system 2
        {BARCODE_UPCE, "01234500004", 10, Barcode::kDataNotSupported},  // sixth digit set, last below 5
        {BARCODE_UPCE, "0123450000", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE39, "abc", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE39, std::string(49, 'A'), 10, Barcode::kDataNotSupported},  // 51 framed
        {BARCODE_ITF, "12a4", 10, Barcode::kDataNotSupported},
        {BARCODE_CODABAR, "a1234b", 10, Barcode::kDataNotSupported},
        {BARCODE_CODABAR, "A12E", 10, Barcode::kDataNotSupported},
        {BARCODE_CODABAR, "", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE93, "\x80", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE93, std::string(25, 'a'), 10, Barcode::kDataNotSupported},  // 50 + 2
        {BARCODE_CODE128, "Hi", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE128, "{DHi", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE128, "{", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE128, "", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE128, "{BH\xC3\xA9", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE128, "{BH\xFFi", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE128, "{B" + std::string(48, 'A'), 10, Barcode::kDataNotSupported},  // 50 + end
        {BARCODE_CODE32, "1234567", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE32, "1234567890", 10, Barcode::kDataNotSupported},
        {BARCODE_CODE32, "1234567A", 10, Barcode::kDataNotSupported},
        {BARCODE_ITF, std::string(51, '1'), 10, Barcode::kDataNotSupported},
        {BARCODE_CODE39, "ABC", 2, "Barcode bar width out of range", 0},
        {BARCODE_UPCA, "03600029145", 2, "Barcode bar width out of range", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.data);
        const Encoded e = encode(c.type, bytes(c.data), c.width);
        EXPECT_FALSE(e.row);
        EXPECT_EQ(e.hri, "");
        EXPECT_EQ(e.err.domain, "SelvoranError");
        EXPECT_EQ(e.err.code, c.code);
        EXPECT_EQ(e.err.description, c.description);
    }
}

TEST(BarcodeRows, LongestTextsThatFit) {
    EXPECT_TRUE(encode(BARCODE_CODE39, bytes(std::string(48, 'A'))).row);
    EXPECT_TRUE(encode(BARCODE_CODE93, bytes(std::string(24, 'a'))).row);
    EXPECT_TRUE(encode(BARCODE_ITF, bytes(std::string(49, '1'))).row);
    const Encoded c128 = encode(BARCODE_CODE128, bytes("{B" + std::string(47, 'A')));
    ASSERT_TRUE(c128.row);
    EXPECT_EQ(c128.hri, std::string(47, 'A'));
}

// ---------------------------------------------------------------------------
// Code 128 data built by the printer device.

Bytes build(std::string_view text) {
    std::optional<std::string> set;
    auto built = code128::buildCode128Data(text, set);
    EXPECT_FALSE(set.has_value());
    EXPECT_EQ(built.result, (Result{0, "0"})) << text;
    return built.data;
}

TEST(Code128Data, WorkedExamples) {
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"AB12", {0x7B, 0x42, 0x41, 0x42, 0x31, 0x32}},
        {"12A", {0x7B, 0x42, 0x31, 0x32, 0x41}},
        {"12345", {0x7B, 0x42, 0x31, 0x32, 0x33, 0x34, 0x35}},
        {"123456", {0x7B, 0x43, 0x0C, 0x22, 0x38}},
        {"1234567", {0x7B, 0x43, 0x0C, 0x22, 0x38, 0x7B, 0x42, 0x37}},
        {"123456A", {0x7B, 0x43, 0x0C, 0x22, 0x38, 0x7B, 0x42, 0x41}},
        {"A1234567B", {0x7B, 0x42, 0x41, 0x7B, 0x43, 0x0C, 0x22, 0x38, 0x7B, 0x42, 0x37, 0x42}},
        {"AB123456", {0x7B, 0x42, 0x41, 0x42, 0x7B, 0x43, 0x0C, 0x22, 0x38}},
        {"A12B", {0x7B, 0x42, 0x41, 0x31, 0x32, 0x42}},
        {"1234567890", {0x7B, 0x43, 0x0C, 0x22, 0x38, 0x4E, 0x5A}},
        {"A~B\x7F", {0x7B, 0x42, 0x41, 0x7E, 0x42, 0x7F}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(build(text), expected) << text;
}

TEST(Code128Data, Refusals) {
    std::optional<std::string> set;
    const auto accented = code128::buildCode128Data("Caf\xC3\xA9", set);
    EXPECT_EQ(accented.result, (Result{-80, "Text not compatible or not available"}));
    EXPECT_TRUE(accented.data.empty());
    EXPECT_FALSE(set.has_value());
    // What set B cannot carry as it stands: a "{" (read as a selection: "a{Cb"
    // would scan as a98), control characters (left out of the bars: "tab<TAB>
    // here" would scan as tabhere, "A<NUL>B" as AB).
    for (const std::string& text : {std::string("a{Cb"), std::string("{C"), std::string("tab\there"),
                                    std::string("A\0B", 3), std::string("line\r")}) {
        const auto refused = code128::buildCode128Data(text, set);
        EXPECT_EQ(refused.result, (Result{-80, "Text not compatible or not available"})) << text;
        EXPECT_FALSE(set.has_value());
    }

    // The limit is on the data: 46 letters give 48 bytes, 47 give 49; 92
    // digits give 48 bytes, 93 give 51.
    EXPECT_EQ(build(std::string(46, 'A')).size(), 48u);
    EXPECT_EQ(build(std::string(92, '7')).size(), 48u);
    for (const std::string& text : {std::string(47, 'A'), std::string(93, '7')}) {
        const auto built = code128::buildCode128Data(text, set);
        EXPECT_EQ(built.result, (Result{-80, "Barcode text is too long"}));
        EXPECT_FALSE(set.has_value());
    }
}

TEST(Code128Data, StoreCodeCPairsAndOddDigit) {
    std::optional<std::string> set = "C";
    EXPECT_EQ(code128::storeCodeC(bytes("0099"), set), (Bytes{0, 99}));
    EXPECT_EQ(set, "C");
    EXPECT_EQ(code128::storeCodeC(bytes("12345"), set), (Bytes{12, 34, 0x7B, 0x42, '5'}));
    EXPECT_EQ(set, "B");
}

TEST(Code128Data, BuiltDataPrintsAndReadsBack) {
    const std::vector<std::string> texts = {"AB12",
                                            "A1234567B",
                                            "123456",
                                            "Order 12345678-9",
                                            "1234567",
                                            "000000",
                                            std::string(92, '7'),
                                            std::string(46, 'z')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Encoded e = encode(BARCODE_CODE128, build(text));
        ASSERT_TRUE(e.row) << e.err.description;
        EXPECT_EQ(e.hri, text);
        EXPECT_EQ(decode(*e.row, ZXing::BarcodeFormat::Code128), text);
    }
    // Empty data has no selection and is refused by the encoder.
    EXPECT_EQ(encode(BARCODE_CODE128, build("")).err.code, 10);
}

}  // namespace
