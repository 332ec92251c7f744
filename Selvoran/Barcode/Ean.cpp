// The EAN/UPC family: UPC-A, EAN-13 and EAN-8, and the digit sets and check
// digit they share with UPC-E.
#include "Selvoran/Barcode/BarcodeSymbol.h"

namespace barcode1d {
namespace {

// Digit codes, 7 modules each: left odd (A), left even (B), right (C).
constexpr std::uint8_t TabEANA[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
constexpr std::uint8_t TabEANB[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
constexpr std::uint8_t TabEANC[10] = {0x72, 0x66, 0x6C, 0x42, 0x5C, 0x4E, 0x50, 0x44, 0x48, 0x74};

// EAN-13: the sets of digits 2-7 by the first digit, a set bit (from the top
// of six) for set B.
constexpr std::uint8_t EAN_chr13[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

// `total` digits with or without their check digit (`total` - 1 given): the
// missing one is appended, a given one must be right.
bool withCheckDigit(BarcodeSymbol& s, int total) {
    const int n = s.textLength();
    if ((n != total - 1 && n != total) || !s.allDigits(0, n)) return false;
    const int check = eanCheckDigit(s.text, total - 1);
    if (n == total - 1) {
        s.text[n] = static_cast<std::uint8_t>('0' + check);
        return true;
    }
    return BarcodeSymbol::digit(s.text[total - 1]) == check;
}

}  // namespace

// Guard, `half` digits in set A, centre, `half` digits in set C, guard.
void guardedHalves(BarcodeSymbol& s, int half) {
    s.pattern(0x5, 3);
    for (int i = 0; i < half; ++i) eanDigit(s, BarcodeSymbol::digit(s.text[i]), 0);
    s.pattern(0x0A, 5);
    for (int i = half; i < 2 * half; ++i) eanDigit(s, BarcodeSymbol::digit(s.text[i]), 2);
    s.pattern(0x5, 3);
}

int eanCheckDigit(const std::uint8_t* digits, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += (((count - 1 - i) % 2) == 0 ? 3 : 1) * BarcodeSymbol::digit(digits[i]);
    return (10 - sum % 10) % 10;
}

void eanDigit(BarcodeSymbol& s, int d, int set) {
    const std::uint8_t* table = set == 0 ? TabEANA : (set == 1 ? TabEANB : TabEANC);
    s.pattern(table[d], 7);
}

bool upca(BarcodeSymbol& s) { return withCheckDigit(s, 12) && (guardedHalves(s, 6), true); }

bool ean13(BarcodeSymbol& s) {
    if (!withCheckDigit(s, 13)) return false;
    const std::uint8_t parity = EAN_chr13[BarcodeSymbol::digit(s.text[0])];
    s.pattern(0x5, 3);
    for (int i = 1; i <= 6; ++i) eanDigit(s, BarcodeSymbol::digit(s.text[i]), (parity >> (6 - i)) & 1);
    s.pattern(0x0A, 5);
    for (int i = 7; i <= 12; ++i) eanDigit(s, BarcodeSymbol::digit(s.text[i]), 2);
    s.pattern(0x5, 3);
    return true;
}

bool ean8(BarcodeSymbol& s) { return withCheckDigit(s, 8) && (guardedHalves(s, 4), true); }

}  // namespace barcode1d
