// Interleaved 2 of 5: digit pairs, bars from the first digit and spaces from
// the second; an odd count gets its check digit in front.
#include "Selvoran/Barcode/BarcodeSymbol.h"

namespace barcode1d {
namespace {
constexpr std::uint8_t TabITF[10] = {0x06, 0x11, 0x09, 0x18, 0x05, 0x14, 0x0C, 0x03, 0x12, 0x0A};
}

bool itf(BarcodeSymbol& s) {
    int n = s.textLength();
    if (n == 0 || !s.allDigits(0, n)) return false;
    if (n % 2 == 1) {
        // The weights of a count of digits ending in 3: with an odd count,
        // 3 on the even positions.
        const int check = eanCheckDigit(s.text, n);
        // n is at most 49 here, so the text still fits.
        std::memmove(s.text + 1, s.text, static_cast<std::size_t>(n));
        s.text[0] = static_cast<std::uint8_t>('0' + check);
        ++n;
    }
    s.pattern(0xA, 4);
    for (int i = 0; i < n; i += 2) {
        const std::uint8_t bars = TabITF[BarcodeSymbol::digit(s.text[i])];
        const std::uint8_t spaces = TabITF[BarcodeSymbol::digit(s.text[i + 1])];
        for (int k = 4; k >= 0; --k) {
            s.run(true, ((bars >> k) & 1) ? 3 : 1);
            s.run(false, ((spaces >> k) & 1) ? 3 : 1);
        }
    }
    s.pattern(0x1D, 5);
    return true;
}

}  // namespace barcode1d
