// UPC-E: a UPC-A number of number system 0 or 1 compressed to six digits.
#include "Selvoran/Barcode/BarcodeSymbol.h"

namespace barcode1d {
namespace {

// The sets of the six digits by the check digit, number system 0; a set bit
// (from the top of six) for set B. Number system 1 is the inverse.
constexpr std::uint8_t UPCE_TAB[10] = {0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25};

bool zeros(const std::uint8_t* d, int from, int to) {
    for (int i = from; i <= to; ++i)
        if (d[i] != '0') return false;
    return true;
}

}  // namespace

bool upce(BarcodeSymbol& s) {
    const int n = s.textLength();
    if ((n != 11 && n != 12) || !s.allDigits(0, n)) return false;
    const std::uint8_t* d = s.text;
    const int ns = BarcodeSymbol::digit(d[0]);
    if (ns > 1) return false;
    const int check = eanCheckDigit(d, 11);
    if (n == 12 && BarcodeSymbol::digit(d[11]) != check) return false;

    // Compression by position; the digits it drops must be zeros, or the
    // symbol would stand for another number.
    std::uint8_t six[6];
    if (d[5] != '0') {
        if (BarcodeSymbol::digit(d[10]) < 5 || !zeros(d, 6, 9)) return false;
        const std::uint8_t v[6] = {d[1], d[2], d[3], d[4], d[5], d[10]};
        std::memcpy(six, v, 6);
    } else if (d[4] != '0') {
        if (!zeros(d, 6, 9)) return false;
        const std::uint8_t v[6] = {d[1], d[2], d[3], d[4], d[10], '4'};
        std::memcpy(six, v, 6);
    } else if (d[3] >= '3') {
        if (!zeros(d, 6, 8)) return false;
        const std::uint8_t v[6] = {d[1], d[2], d[3], d[9], d[10], '3'};
        std::memcpy(six, v, 6);
    } else {
        if (!zeros(d, 6, 7)) return false;
        const std::uint8_t v[6] = {d[1], d[2], d[8], d[9], d[10], d[3]};
        std::memcpy(six, v, 6);
    }
    std::uint8_t parity = UPCE_TAB[check];
    if (ns == 1) parity = static_cast<std::uint8_t>(~parity & 0x3F);

    s.pattern(0x5, 3);
    for (int i = 0; i < 6; ++i) eanDigit(s, BarcodeSymbol::digit(six[i]), (parity >> (5 - i)) & 1);
    s.pattern(0x15, 6);

    std::memset(s.text, 0, sizeof s.text);
    std::memcpy(s.text, six, 6);
    return true;
}

}  // namespace barcode1d
