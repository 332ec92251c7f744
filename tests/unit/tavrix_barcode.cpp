// Barcode types and delivery: the type conversions, the names, the choice of
// delegate message, the 13-digit UPC rule and the repeat filter.
#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <string>
#include <vector>

#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/misc/TavrixDelegate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One message as a delegate received it. The forms fill different fields: "text" and "bytes" carry
// a type and leave iso empty, while the two iso forms carry the identifier and leave type at 0, so
// a 0 there is not a reported type.
struct Heard {
    std::string form;  // "text", "bytes", "isotext", "isobytes"
    std::optional<std::string> text;
    Bytes bytes;
    int type = 0;
    std::optional<std::string> iso;
};

// Answers the text forms only, or also the byte forms.
struct Listener : TavrixDelegate {
    explicit Listener(bool bytes = false) : takesBytes(bytes) {}
    bool takesBytes;
    std::vector<Heard> heard;
    bool barcodeData(const Text& t, int type) override {
        heard.push_back({"text", t, {}, type, {}});
        return true;
    }
    bool barcodeDataIsotype(const Text& t, const Text& iso) override {
        heard.push_back({"isotext", t, {}, 0, iso});
        return true;
    }
    // The return value steers the delivery. Returning false declines the byte form and the same
    // barcode then arrives as text; returning true ends it, which is why a listener built with
    // true records one message and not two.
    bool barcodeNSData(const Bytes& b, int type) override {
        if (!takesBytes) return false;
        heard.push_back({"bytes", {}, b, type, {}});
        return true;
    }
    bool barcodeNSDataIsotype(const Bytes& b, const Text& iso) override {
        if (!takesBytes) return false;
        heard.push_back({"isobytes", {}, b, 0, iso});
        return true;
    }
};

// Builds an event as the engine sends it, the type byte first and the barcode after it: 'A' with
// "96385074" gives nine bytes starting with 0x41.
Bytes bytesOf(std::uint8_t type, const std::string& text) {
    Bytes b;
    b.reserve(text.size() + 1);
    b.push_back(type);
    for (char c : text) b.push_back(static_cast<std::uint8_t>(c));
    return b;
}
// Without a type byte, for expected payloads and for events that start with a symbology identifier
// instead.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The three ints are easy to swap, as the compiler accepts any order: type mode, scan mode,
// engine. Listeners are passed by pointer, so what they heard piles up in the caller's objects
// from one call to the next.
void deliver(std::vector<Listener*> listeners, const Bytes& b, int typeMode, int scanMode, int engine) {
    TVUNIGlobals::notifyBarcode(
        [&](const std::function<void(TavrixDelegate&)>& send) {
            for (auto* l : listeners) send(*l);
        },
        b, typeMode, scanMode, engine);
}

TEST(TavrixBarcode, TypeNames) {
    // Codes 0, 59 and -1 lie just outside the named range of 1 to 58 and must fall back to
    // "Unknown".
    const std::pair<int, const char*> names[] = {
        {1, "UPC-A"},
        {2, "Codabar"},
        {7, "Code 128"},
        {13, "EAN 8"},
        {14, "EAN 13"},
        {16, "GS1 DataBar"},
        {25, "RM4SCC / KIX"},
        {31, "Aztek"},
        {32, "QR Code"},
        {34, "Reserved"},
        {38, "Reserved"},
        {39, "UPC-A+2"},
        {48, "Code 39 FULL ASCII"},
        {58, "CC-C"},
        {0, "Unknown"},
        {59, "Unknown"},
        {-1, "Unknown"},
    };
    for (const auto& [type, name] : names) EXPECT_EQ(TVUNIGlobals::barcodeType2Text(type, 1), name) << type;
    // The second argument picks the set of names: code 1 is "UPC-A" with 1 but plain "UPC" with 0,
    // while code 14 reads the same in both.
    EXPECT_EQ(TVUNIGlobals::barcodeType2Text(1, 0), "UPC");
    EXPECT_EQ(TVUNIGlobals::barcodeType2Text(14, 0), "EAN 13");
}

TEST(TavrixBarcode, EngineCodeConversions) {
    // Both tables whole: every engine code the table lists, and -1 for every
    // other code a type byte can hold.
    const std::map<int, int> opticon = {
        {'A', 13}, {'B', 14}, {'C', 1},  {'D', 41}, {'F', 39}, {'G', 40}, {'H', 42}, {'I', 43}, {'J', 46}, {'K', 47},
        {'L', 44}, {'M', 45}, {'N', 4},  {'O', 3},  {'P', 54}, {'Q', 53}, {'R', 2},  {'S', 50}, {'T', 7},  {'U', 6},
        {'V', 5},  {'W', 48}, {'Y', 49}, {'Z', 23}, {'a', 27}, {'b', 8},  {'c', 55}, {'d', 26}, {'f', 51}, {'g', 52},
        {'l', 58}, {'m', 56}, {'n', 57}, {'o', 31}, {'r', 28}, {'s', 29}, {'t', 30}, {'u', 32}, {'v', 33}, {'y', 16},
    };
    // Not const, because the two runs of consecutive codes are added by the loops below.
    std::map<int, int> motorola = {
        {1, 5},   {2, 2},    {3, 7},    {5, 54},   {6, 17},   {7, 6},    {8, 1},    {9, 41},  {10, 13}, {11, 14},
        {12, 8},  {14, 23},  {15, 15},  {16, 41},  {17, 28},  {19, 48},  {26, 29},  {27, 30}, {28, 32}, {30, 21},
        {31, 20}, {37, 33},  {38, 24},  {39, 27},  {40, 28},  {72, 39},  {73, 42},  {74, 46}, {75, 44}, {80, 42},
        {89, 58}, {136, 40}, {137, 43}, {138, 47}, {139, 45}, {144, 43}, {154, 28},
    };
    for (int code = 81; code <= 88; ++code) motorola[code] = 56;
    for (int code = 97; code <= 104; ++code) motorola[code] = 57;
    auto typeOf = [](const std::map<int, int>& table, int code) {
        const auto it = table.find(code);
        return it == table.end() ? -1 : it->second;
    };
    // Runs one step past both ends of a byte, so that -1 and 256 are also shown to give -1.
    for (int code = -1; code <= 256; ++code) {
        EXPECT_EQ(TVUNIGlobals::opticonBarType2Extended(code), typeOf(opticon, code)) << "Opticon " << code;
        EXPECT_EQ(TVUNIGlobals::motorolaBarType2Extended(code), typeOf(motorola, code)) << "Motorola " << code;
    }
}

TEST(TavrixBarcode, SymbologyIdentifiers) {
    struct Case {
        const char* id;
        const char* text;
        int type;
    };
    // The text matters for ]E0: thirteen digits starting with 0 make it UPC-A (1), otherwise it is
    // EAN 13 (14). The rows with empty text are decided by the identifier alone, and its last
    // character counts: ]C1 is 15 but ]C2 is unknown.
    const Case cases[] = {
        {"]E0", "4006381333931", 14},
        {"]E0", "0036000291452", 1},
        {"]E3", "123", 1},
        {"]E4", "96385074", 13},
        {"]X4", "", 14},
        {"]X0", "", 23},
        {"]X1", "", -1},
        {"]C0", "", 7},
        {"]C1", "", 15},
        {"]C2", "", -1},
        {"]L0", "", 28},
        {"]L1", "", -1},
        {"]L3", "", 29},
        {"]Q1", "", 32},
        {"]d2", "", 30},
        {"]z0", "", 31},
        {"]e0", "", 16},
        {"]e1", "", -1},
        {"]F7", "", 2},
        {"]S1", "", -1},
        {"]Z0", "", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TVUNIGlobals::isoBarType2Normal(c.id, std::string(c.text)), c.type) << c.id << " " << c.text;
}

TEST(TavrixBarcode, TypeModeDecidesMessageAndConversion) {
    Listener text, both(true);
    // Opticon engine, type mode 1: 'A' (0x41) is EAN 8.
    deliver({&text, &both}, bytesOf('A', "96385074"), 1, 0, 1);
    // ASSERT and not EXPECT, since indexing an empty vector on the next line would be undefined.
    ASSERT_EQ(text.heard.size(), 1u);
    EXPECT_EQ(text.heard[0].form, "text");
    EXPECT_EQ(text.heard[0].type, 13);
    EXPECT_EQ(text.heard[0].text, "96385074");
    // A delegate answering both forms hears only the bytes.
    ASSERT_EQ(both.heard.size(), 1u);
    EXPECT_EQ(both.heard[0].form, "bytes");
    EXPECT_EQ(both.heard[0].bytes, bytesOf("96385074"));

    // Type mode 0 delivers the engine's byte unchanged.
    deliver({&text}, bytesOf('A', "96385074"), 0, 0, 1);
    EXPECT_EQ(text.heard.back().type, 0x41);
    // Motorola engine converts in every mode.
    deliver({&text}, bytesOf(11, "4006381333931"), 0, 0, 5);
    // Code 11 became 14 although the type mode is 0, where the Opticon byte above stayed raw.
    EXPECT_EQ(text.heard.back().type, 14);
    // Below 32 an Opticon byte is left as it is.
    deliver({&text}, bytesOf(0x1F, "x"), 1, 0, 1);
    EXPECT_EQ(text.heard.back().type, 0x1F);

    // Type mode 2 delivers the symbology identifier.
    Listener iso;
    deliver({&iso}, bytesOf("]E04006381333931"), 2, 0, 1);
    // This event has a type byte and no identifier, so the message still goes out in the iso form
    // but with the identifier absent.
    deliver({&iso}, bytesOf('B', "4006381333931"), 2, 0, 1);
    ASSERT_EQ(iso.heard.size(), 2u);
    EXPECT_EQ(iso.heard[0].form, "isotext");
    EXPECT_EQ(iso.heard[0].iso, "]E0");
    EXPECT_EQ(iso.heard[0].text, "4006381333931");
    EXPECT_EQ(iso.heard[1].iso, std::nullopt);

    // Type mode -1: decoded, heard by nobody.
    Listener none;
    deliver({&none}, bytesOf('B', "4006381333931"), -1, 0, 1);
    EXPECT_TRUE(none.heard.empty());
}

TEST(TavrixBarcode, ThirteenDigitUpcLosesItsLeadingZero) {
    Listener l(true), t;
    deliver({&l, &t}, bytesOf('C', "0036000291452"), 1, 0, 1);
    // Only one zero goes: thirteen digits become twelve, and the result still starts with 0. Both
    // the byte form and the text form must show it.
    EXPECT_EQ(l.heard.back().bytes, bytesOf("036000291452"));
    EXPECT_EQ(t.heard.back().text, "036000291452");
    EXPECT_EQ(t.heard.back().type, 1);
    // Not starting with 0: kept whole.
    deliver({&t}, bytesOf('C', "1036000291452"), 1, 0, 1);
    EXPECT_EQ(t.heard.back().text, "1036000291452");
    // By identifier: ]E0 with a leading 0 is UPC-A, and loses the 0 too.
    deliver({&t}, bytesOf("]E00036000291452"), 1, 0, 1);
    EXPECT_EQ(t.heard.back().type, 1);
    EXPECT_EQ(t.heard.back().text, "036000291452");
}

TEST(TavrixBarcode, RepeatFilterInNoDuplicatesMode) {
    // The filter's memory is static and outlives a test, so it is emptied before the first
    // delivery and again at the end.
    TVUNIGlobals::filterBarcodeReset();
    Listener l;
    deliver({&l}, bytesOf('B', "4006381333931"), 1, 4, 1);
    deliver({&l}, bytesOf('B', "4006381333931"), 1, 4, 1);
    deliver({&l}, bytesOf('B', "5901234123457"), 1, 4, 1);
    // Three deliveries, two heard: the second repeats the first and is dropped.
    EXPECT_EQ(l.heard.size(), 2u);
    // Other scan modes do not filter (and do not remember).
    deliver({&l}, bytesOf('B', "4006381333931"), 1, 1, 1);
    EXPECT_EQ(l.heard.size(), 3u);
    TVUNIGlobals::filterBarcodeReset();
    deliver({&l}, bytesOf('B', "4006381333931"), 1, 4, 1);
    EXPECT_EQ(l.heard.size(), 4u);

    // At most 49 barcodes are remembered; later ones are delivered but not kept.
    TVUNIGlobals::filterBarcodeReset();
    Listener many;
    for (int i = 0; i < 51; ++i) deliver({&many}, bytesOf('B', "code" + std::to_string(i)), 1, 4, 1);
    deliver({&many}, bytesOf('B', "code48"), 1, 4, 1);
    deliver({&many}, bytesOf('B', "code49"), 1, 4, 1);
    // The loop delivers 51 different codes, code0 to code50, and the filter keeps the first 49, up
    // to code48. The repeat of code48 is therefore dropped and the repeat of code49 is heard
    // again: 51 + 1 = 52.
    EXPECT_EQ(many.heard.size(), 52u);
    TVUNIGlobals::filterBarcodeReset();
}

TEST(TavrixBarcode, ShortOrUndecodableBarcodes) {
    Listener l;
    deliver({&l}, {}, 1, 0, 1);
    // An identifier is three characters long, so "]E" is cut short and nothing is delivered, just
    // as for the empty event.
    deliver({&l}, bytesOf("]E"), 1, 0, 1);
    EXPECT_TRUE(l.heard.empty());
    // A type byte alone is an empty barcode.
    deliver({&l}, {'B'}, 1, 0, 1);
    ASSERT_EQ(l.heard.size(), 1u);
    // The text is present and empty; an absent optional would not compare equal to "".
    EXPECT_EQ(l.heard[0].text, "");
}

// The bytes converted from ISO 8859-1 to UTF-8 by iconv.
std::string latin1ByIconv(const Bytes& bytes) {
    iconv_t cd = iconv_open("UTF-8", "ISO-8859-1");
    // A Latin-1 byte takes at most two bytes in UTF-8, so twice the input size is always enough
    // room.
    std::string in(bytes.begin(), bytes.end()), out(bytes.size() * 2, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(rc, static_cast<std::size_t>(-1));
    // iconv lowers outLeft by what it writes. For 41 E9 42 the buffer has 6 bytes and 2 stay
    // unused, leaving the 4 bytes 41 C3 A9 42.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(TavrixBarcode, BytesAboveAsciiAreReadAsUtf8OrElseIsoLatin1) {
    // Valid sequences of one, two, three and four bytes, which must come through unchanged.
    const Bytes utf8[] = {
        bytesOf("4006381333931"), {'A', 0xC3, 0xA9, 'B'}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}};
    // Each breaks UTF-8 in its own way: a lead byte followed by a letter, a byte that never
    // occurs, a lead byte alone, an overlong form, a surrogate, and a sequence cut short at the
    // end.
    const Bytes latin1[] = {{'A', 0xE9, 'B'}, {0xFF}, {0xC3}, {0xC0, 0x80}, {0xED, 0xA0, 0x80}, {'x', 0xE2, 0x82}};
    Listener l;
    for (const Bytes& b : utf8) {
        Bytes event{'B'};
        event.insert(event.end(), b.begin(), b.end());
        deliver({&l}, event, 1, 0, 1);
        EXPECT_EQ(l.heard.back().text, std::string(b.begin(), b.end()));
    }
    for (const Bytes& b : latin1) {
        Bytes event{'B'};
        event.insert(event.end(), b.begin(), b.end());
        deliver({&l}, event, 1, 0, 1);
        // One bad sequence turns the whole barcode into Latin-1, not just the bad bytes: 78 E2 82
        // becomes 78 C3 A2 C2 82.
        EXPECT_EQ(l.heard.back().text, latin1ByIconv(b));
    }
}

TEST(TavrixBarcode, CrcCcittVectors) {
    const std::string check = "123456789";
    // The span only views the characters of check, which must stay alive while it is used.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
    EXPECT_EQ(TVUNIGlobals::crc16ccit(data, 0x0000), 0x31C3);  // CRC-16/XMODEM
    EXPECT_EQ(TVUNIGlobals::crc16ccit(data, 0xFFFF), 0x29B1);  // CRC-16/CCITT-FALSE
    // Empty input is a case of its own: the result is 0, not the start value that a CRC over no
    // bytes would leave.
    EXPECT_EQ(TVUNIGlobals::crc16ccit({}, 0xFFFF), 0);
}

}  // namespace
