#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <mutex>
#include <vector>

#include "Tavrix/Library/misc/TVCrypto.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {

// Library type numbers and their names (index = type number).
constexpr std::array<const char*, 59> kTypeNames = {
    nullptr,
    "UPC-A",
    "Codabar",
    "Code 25 NI 2of5",
    "Code 25 I 2of5",
    "Code 39",
    "Code 93",
    "Code 128",
    "Code 11",
    "CPC Binary",
    "DUN 14",
    "EAN13+2 addon",
    "EAN13+5 addon",
    "EAN 8",
    "EAN 13",
    "UCC/EAN 128",
    "GS1 DataBar",
    "ITF14",
    "Latent image barcode",
    "Pharmacode",
    "PLANET",
    "POSTNET",
    "Intelligent Mail Barcode",
    "MSI/Plessey",
    "PostBar",
    "RM4SCC / KIX",
    "Telepen",
    "UK/Plessey",
    "PDF417",
    "uPDF417",
    "Data Matrix",
    "Aztek",
    "QR Code",
    "Maxi Code",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "UPC-A+2",
    "UPC-A+5",
    "UPC-E",
    "UPC-E+2",
    "UPC-E+5",
    "EAN-13+2",
    "EAN-13+5",
    "EAN-8+2",
    "EAN-8+5",
    "Code 39 FULL ASCII",
    "Italian Pharmaceutical",
    "Codabar ABC",
    "Codabar CX",
    "S-Code",
    "Matrix 2of5",
    "IATA",
    "Korean Postal Authority",
    "CC-A",
    "CC-B",
    "CC-C",
};

struct CodeType {
    int code;
    int type;
};

// Opticon engine code characters.
constexpr CodeType kOpticon[] = {
    {'A', 13}, {'B', 14}, {'C', 1},  {'D', 41}, {'F', 39}, {'G', 40}, {'H', 42}, {'I', 43}, {'J', 46}, {'K', 47},
    {'L', 44}, {'M', 45}, {'N', 4},  {'O', 3},  {'P', 54}, {'Q', 53}, {'R', 2},  {'S', 50}, {'T', 7},  {'U', 6},
    {'V', 5},  {'W', 48}, {'Y', 49}, {'Z', 23}, {'a', 27}, {'b', 8},  {'c', 55}, {'d', 26}, {'f', 51}, {'g', 52},
    {'l', 58}, {'m', 56}, {'n', 57}, {'o', 31}, {'r', 28}, {'s', 29}, {'t', 30}, {'u', 32}, {'v', 33}, {'y', 16},
};

// Motorola engine codes; ranges are listed by their first and last code.
struct CodeRangeType {
    int first, last, type;
};
constexpr CodeRangeType kMotorola[] = {
    {1, 1, 5},      {2, 2, 2},      {3, 3, 7},      {5, 5, 54},     {6, 6, 17},    {7, 7, 6},      {8, 8, 1},
    {9, 9, 41},     {10, 10, 13},   {11, 11, 14},   {12, 12, 8},    {14, 14, 23},  {15, 15, 15},   {16, 16, 41},
    {17, 17, 28},   {19, 19, 48},   {26, 26, 29},   {27, 27, 30},   {28, 28, 32},  {30, 30, 21},   {31, 31, 20},
    {37, 37, 33},   {38, 38, 24},   {39, 39, 27},   {40, 40, 28},   {72, 72, 39},  {73, 73, 42},   {74, 74, 46},
    {75, 75, 44},   {80, 80, 42},   {81, 88, 56},   {89, 89, 58},   {97, 104, 57}, {136, 136, 40}, {137, 137, 43},
    {138, 138, 47}, {139, 139, 45}, {144, 144, 43}, {154, 154, 28},
};

// ISO/IEC 15424 code character and modifier to type, tried in order. A
// modifier of 0 matches any; type kByLength is the EAN-13/UPC-A rule.
constexpr int kByLength = -2;
struct IsoRow {
    char code;
    const char* modifiers;  // nullptr: any modifier
    int type;
};
constexpr IsoRow kIso[] = {
    {'X', "45", 14},    {'E', "03", kByLength}, {'E', "47", 13}, {'F', nullptr, 2},  {'I', nullptr, 4},
    {'M', nullptr, 23}, {'A', nullptr, 5},      {'S', "0", 3},   {'X', "0", 23},     {'B', nullptr, 26},
    {'C', "0", 7},      {'C', "1", 15},         {'G', "0", 6},   {'H', nullptr, 8},  {'L', "0", 28},
    {'L', "1", -1},     {'L', "2", 28},         {'L', "3", 29},  {'Q', nullptr, 32}, {'d', nullptr, 30},
    {'z', nullptr, 31}, {'e', "0", 16},
};

// Digests of the barcodes delivered since the last reset; 50 slots of which
// at most 49 are filled.
struct DuplicateFilter {
    std::mutex lock;
    std::array<std::array<std::uint8_t, 32>, 50> hashes{};
    int nBarHash = 0;
};
DuplicateFilter& filter() {
    static DuplicateFilter instance;
    return instance;
}

// True when the barcode was seen since the last reset; remembers it otherwise.
bool isDuplicate(std::span<const std::uint8_t> barcode) {
    const auto digest = TVCrypto::sha256(barcode);
    DuplicateFilter& f = filter();
    std::lock_guard guard(f.lock);
    for (int i = 0; i < f.nBarHash; ++i)
        if (f.hashes[static_cast<std::size_t>(i)] == digest) return true;
    if (f.nBarHash < 49) f.hashes[static_cast<std::size_t>(f.nBarHash++)] = digest;
    return false;
}

// Valid UTF-8 (ASCII included) as it is; anything else as ISO 8859-1, the
// symbologies' default character set, so that no barcode loses its text.
std::string barcodeText(std::span<const std::uint8_t> bytes) {
    const auto* s = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    bool utf8 = static_cast<std::size_t>(length) == bytes.size();
    for (std::int32_t i = 0; utf8 && i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) utf8 = false;
    }
    if (utf8) return std::string(bytes.begin(), bytes.end());
    std::string text;
    icu::UnicodeString(s, length, "ISO-8859-1").toUTF8String(text);
    return text;
}

}  // namespace

int TVUNIGlobals::opticonBarType2Extended(int code) {
    for (const auto& row : kOpticon)
        if (row.code == code) return row.type;
    return -1;
}

int TVUNIGlobals::motorolaBarType2Extended(int code) {
    for (const auto& row : kMotorola)
        if (code >= row.first && code <= row.last) return row.type;
    return -1;
}

int TVUNIGlobals::isoBarType2Normal(const std::string& identifier, const std::optional<std::string>& barcode) {
    if (identifier.size() < 3) return -1;
    const char c = identifier[1];
    const char d = identifier[2];
    for (const auto& row : kIso) {
        if (row.code != c) continue;
        if (row.modifiers && std::string_view(row.modifiers).find(d) == std::string_view::npos) continue;
        if (row.type != kByLength) return row.type;
        const bool ean13 = barcode && barcode->size() == 13 && (*barcode)[0] != '0';
        return ean13 ? 14 : 1;
    }
    return -1;
}

std::string TVUNIGlobals::barcodeType2Text(int type, int barcodeTypeMode) {
    if (type == 1 && barcodeTypeMode == 0) return "UPC";
    if (type >= 1 && type < static_cast<int>(kTypeNames.size())) return kTypeNames[static_cast<std::size_t>(type)];
    return "Unknown";
}

void TVUNIGlobals::filterBarcodeReset() {
    DuplicateFilter& f = filter();
    std::lock_guard guard(f.lock);
    f.nBarHash = 0;
}

void TVUNIGlobals::notifyBarcode(const DelegateFanOut& delegates, std::span<const std::uint8_t> b, int m, int s,
                                 int e) {
    // An event too short for its own header carries no barcode.
    if (b.empty()) return;
    int type = -1;
    std::optional<std::string> identifier;
    std::vector<std::uint8_t> bytes;
    if (b[0] == ']') {
        if (b.size() < 3) return;
        identifier = std::string(b.begin(), b.begin() + 3);
        bytes.assign(b.begin() + 3, b.end());
    } else {
        type = b[0];
        bytes.assign(b.begin() + 1, b.end());
        if (m == 1 && e == 1 && static_cast<std::int8_t>(b[0]) >= 32) type = opticonBarType2Extended(b[0]);
        else if (e == 5) type = motorolaBarType2Extended(b[0]);
    }

    if (s == 4 && isDuplicate(bytes)) return;

    std::optional<std::string> text = barcodeText(bytes);
    if (identifier && type == -1) type = isoBarType2Normal(*identifier, text);
    if (m == -1) return;

    if (type == 1 && text && text->size() == 13 && (*text)[0] == '0') {
        text->erase(0, 1);
        bytes.erase(bytes.begin());
    }

    if (m == 0 || m == 1) {
        delegates([&](TavrixDelegate& d) {
            if (!d.barcodeNSData(bytes, type)) d.barcodeData(text, type);
        });
    } else if (m == 2) {
        delegates([&](TavrixDelegate& d) {
            if (!d.barcodeNSDataIsotype(bytes, identifier)) d.barcodeDataIsotype(text, identifier);
        });
    }
}
