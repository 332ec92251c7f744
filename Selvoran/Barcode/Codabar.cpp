// Codabar: the text as given, which must begin and end with one of its start
// and stop characters A, B, C or D and hold none of them inside.
#include "Selvoran/Barcode/BarcodeSymbol.h"

namespace barcode1d {
namespace {

// Seven elements (bar first), a set bit for a wide one.
struct CodabarChar {
    char c;
    std::uint8_t wide;
};
constexpr CodabarChar TabCODABAR[20] = {
    {'0', 0x03}, {'1', 0x06}, {'2', 0x09}, {'3', 0x60}, {'4', 0x12}, {'5', 0x42}, {'6', 0x21},
    {'7', 0x24}, {'8', 0x30}, {'9', 0x48}, {'-', 0x0C}, {'$', 0x18}, {':', 0x45}, {'/', 0x51},
    {'.', 0x54}, {'+', 0x15}, {'A', 0x1A}, {'B', 0x29}, {'C', 0x0B}, {'D', 0x0E},
};

int maskOf(std::uint8_t c) {
    for (const CodabarChar& e : TabCODABAR)
        if (static_cast<std::uint8_t>(e.c) == c) return e.wide;
    return -1;
}

bool startStop(std::uint8_t c) { return c >= 'A' && c <= 'D'; }

}  // namespace

bool codabar(BarcodeSymbol& s) {
    const int n = s.textLength();
    if (n < 2 || !startStop(s.text[0]) || !startStop(s.text[n - 1])) return false;
    std::uint8_t wide[BarcodeSymbol::kTextSize];
    for (int i = 0; i < n; ++i) {
        const int mask = maskOf(s.text[i]);
        if (mask < 0 || (i > 0 && i < n - 1 && startStop(s.text[i]))) return false;
        wide[i] = static_cast<std::uint8_t>(mask);
    }
    for (int i = 0; i < n; ++i) {
        s.elements(wide[i], 7);
        s.run(false, 1);
    }
    return true;
}

}  // namespace barcode1d
