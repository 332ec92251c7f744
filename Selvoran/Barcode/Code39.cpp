// Code 39, framed by its "*" start and stop characters, and Code 32 (the
// Italian pharmacy code), which is printed as a Code 39 symbol.
#include "Selvoran/Barcode/BarcodeSymbol.h"

namespace barcode1d {
namespace {

// Nine elements (bar first), a set bit for a wide one; characters 32 to 90,
// 0 where the character has none.
constexpr std::uint16_t TabCODE39[59] = {
    0x0C4, 0,     0,     0,     0x0A8, 0x02A, 0,     0,     0,     0,     0x094, 0x08A, 0,
    0x085, 0x184, 0x0A2,                                                                        // space .. /
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,                       // 0-9
    0,     0,     0,     0,     0,     0,     0,                                                // : .. @
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043, 0x142,  // A-M
    0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,  // N-Z
};

std::uint16_t wideMask(std::uint8_t c) { return (c >= 32 && c <= 90) ? TabCODE39[c - 32] : 0; }

constexpr const char* TabC32 = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";

int code32CheckDigit(const std::uint8_t* d) {
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        const int v = BarcodeSymbol::digit(d[i]);
        sum += (i % 2 == 0) ? v : (v >= 5 ? 2 * v - 9 : 2 * v);
    }
    return sum % 10;
}

// The modules of each character with its narrow gap (16 for the three wide
// elements of 3 modules and six narrow of 1), 1 bar, the first module in the
// top bit; worked out once from the element table.
struct ModuleTable {
    std::uint32_t bits[59] = {};
    int count[59] = {};
    constexpr ModuleTable() {
        for (int c = 0; c < 59; ++c) {
            std::uint32_t out = 0;
            int n = 0;
            for (int k = 8; k >= 0; --k) {
                const bool bar = (8 - k) % 2 == 0;
                const int width = ((TabCODE39[c] >> k) & 1) ? 3 : 1;
                for (int m = 0; m < width; ++m, ++n) out = (out << 1) | (bar ? 1u : 0u);
            }
            bits[c] = out << 1;  // the gap
            count[c] = n + 1;
        }
    }
};
constexpr ModuleTable kModules;

}  // namespace

bool isCode39Character(std::uint8_t c) { return wideMask(c) != 0; }

bool code39Character(BarcodeSymbol& s, std::uint8_t c) {
    if (!wideMask(c)) return false;
    s.modules(kModules.bits[c - 32], kModules.count[c - 32]);
    return true;
}

bool code39(BarcodeSymbol& s) {
    const int n = s.textLength();
    std::uint8_t framed[BarcodeSymbol::kTextSize + 2];
    int m = 0;
    framed[m++] = '*';
    // A leading "*" is the start character and a last one the stop
    // character; a "*" anywhere else would end the symbol early, so it is
    // refused rather than printed as a shorter code.
    const int first = (n > 0 && s.text[0] == '*') ? 1 : 0;
    const int end = (n > first && s.text[n - 1] == '*') ? n - 1 : n;
    for (int i = first; i < end; ++i) {
        if (s.text[i] == '*' || !isCode39Character(s.text[i])) return false;
        framed[m++] = s.text[i];
    }
    framed[m++] = '*';
    // No characters between start and stop: nothing a scanner can read.
    if (m == 2 || m > BarcodeSymbol::kTextSize) return false;
    std::memset(s.text, 0, sizeof s.text);
    std::memcpy(s.text, framed, static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) code39Character(s, s.text[i]);
    return true;
}

bool code32(BarcodeSymbol& s) {
    const int n = s.textLength();
    if ((n != 8 && n != 9) || !s.allDigits(0, n)) return false;
    const int check = code32CheckDigit(s.text);
    if (n == 8) s.text[8] = static_cast<std::uint8_t>('0' + check);
    else if (BarcodeSymbol::digit(s.text[8]) != check) return false;
    long number = 0;
    for (int i = 0; i < 9; ++i) number = number * 10 + BarcodeSymbol::digit(s.text[i]);
    std::uint8_t characters[8];
    characters[0] = '*';
    for (int i = 6; i >= 1; --i) {
        characters[i] = static_cast<std::uint8_t>(TabC32[number % 32]);
        number /= 32;
    }
    characters[7] = '*';
    for (std::uint8_t c : characters) code39Character(s, c);

    std::uint8_t nine[9];
    std::memcpy(nine, s.text, 9);
    std::memset(s.text, 0, sizeof s.text);
    s.text[0] = 'A';
    std::memcpy(s.text + 1, nine, 9);
    return true;
}

}  // namespace barcode1d
