// Code 128 from data already split into code sets: "{" and a letter select a
// set (A, B, C), give FNC1-4 (1-4) or a SHIFT (S); other bytes are characters
// of the current set (in set C one byte 0-99 is a digit pair). Data ends at
// 0xFF. Anything the symbol cannot carry as given (a byte or pair the
// current set lacks, an unknown pair, a lone "{") is refused, so the bars
// never stand for other text than the readable line.
#include <cstdio>

#include "Selvoran/Barcode/BarcodeSymbol.h"

namespace barcode1d {
namespace {

// The 11-module patterns of values 0-102 and the starts 103-105.
constexpr std::uint16_t TabC128[106] = {
    0x6CC, 0x66C, 0x666, 0x498, 0x48C, 0x44C, 0x4C8, 0x4C4, 0x464, 0x648, 0x644, 0x624, 0x59C, 0x4DC, 0x4CE, 0x5CC,
    0x4EC, 0x4E6, 0x672, 0x65C, 0x64E, 0x6E4, 0x674, 0x76E, 0x74C, 0x72C, 0x726, 0x764, 0x734, 0x732, 0x6D8, 0x6C6,
    0x636, 0x518, 0x458, 0x446, 0x588, 0x468, 0x462, 0x688, 0x628, 0x622, 0x5B8, 0x58E, 0x46E, 0x5D8, 0x5C6, 0x476,
    0x776, 0x68E, 0x62E, 0x6E8, 0x6E2, 0x6EE, 0x758, 0x746, 0x716, 0x768, 0x762, 0x71A, 0x77A, 0x642, 0x78A, 0x530,
    0x50C, 0x4B0, 0x486, 0x42C, 0x426, 0x590, 0x584, 0x4D0, 0x4C2, 0x434, 0x432, 0x612, 0x650, 0x7BA, 0x614, 0x47A,
    0x53C, 0x4BC, 0x49E, 0x5E4, 0x4F4, 0x4F2, 0x7A4, 0x794, 0x792, 0x6DE, 0x6F6, 0x7B6, 0x578, 0x51E, 0x45E, 0x5E8,
    0x5E2, 0x7A8, 0x7A2, 0x5DE, 0x5EE, 0x75E, 0x7AE, 0x684, 0x690, 0x69C,
};
constexpr std::uint16_t kStop = 0x18EB;  // 13 modules, termination bar included
enum : int {
    C128_FNC3 = 96,
    C128_FNC2 = 97,
    C128_SHIFT = 98,
    C128_CODEC = 99,
    C128_CODEB = 100,
    C128_FNC4_B = 100,
    C128_CODEA = 101,
    C128_FNC4_A = 101,
    C128_FNC1 = 102,
    C128_START_A = 103,
};
constexpr int kSkip = -2;  // a selection of the set already in use: nothing to write

// The symbol value of a "{" pair in the current set (0 A, 1 B, 2 C), kSkip,
// or -1 when the set has none.
int control(int set, std::uint8_t letter) {
    switch (letter) {
    case 'A': return set == 0 ? kSkip : C128_CODEA;
    case 'B': return set == 1 ? kSkip : C128_CODEB;
    case 'C': return set == 2 ? kSkip : C128_CODEC;
    case '1': return C128_FNC1;
    case '2': return set == 2 ? -1 : C128_FNC2;
    case '3': return set == 2 ? -1 : C128_FNC3;
    case '4': return set == 2 ? -1 : (set == 0 ? C128_FNC4_A : C128_FNC4_B);
    case 'S': return set == 2 ? -1 : C128_SHIFT;
    default: return -1;
    }
}

// The symbol value of a data byte in a set, or -1.
int data(int set, std::uint8_t b) {
    switch (set) {
    case 0: return b < 0x20 ? b + 64 : (b < 0x60 ? b - 32 : -1);
    case 1: return (b >= 0x20 && b < 0x80) ? b - 32 : -1;
    default: return b < 100 ? b : -1;
    }
}

}  // namespace

bool code128(BarcodeSymbol& s) {
    int n = 0;
    while (n < BarcodeSymbol::kTextSize && s.text[n] != BarcodeSymbol::kEnd128) ++n;
    if (n < 2 || s.text[0] != '{' || s.text[1] < 'A' || s.text[1] > 'C') return false;

    int set = s.text[1] - 'A';
    const int start = C128_START_A + set;
    int symbols[BarcodeSymbol::kTextSize];
    int count = 0;
    int characters = 0;
    s.hriLength = 0;
    bool shifted = false;
    for (int i = 2; i < n; ++i) {
        const std::uint8_t b = s.text[i];
        if (b == '{') {
            if (i + 1 >= n) return false;  // a lone "{" at the end
            const std::uint8_t letter = s.text[++i];
            const int v = control(set, letter);
            if (v == kSkip) continue;
            if (v < 0) return false;
            symbols[count++] = v;
            if (letter >= 'A' && letter <= 'C') set = letter - 'A';
            shifted = letter == 'S';
            continue;
        }
        // After a SHIFT the byte belongs to the other of sets A and B.
        const int lookup = shifted ? 1 - set : set;
        shifted = false;
        const int v = data(lookup, b);
        if (v < 0) return false;
        symbols[count++] = v;
        ++characters;
        if (lookup == 2) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02d", b);
            s.hri[s.hriLength++] = static_cast<std::uint8_t>(digits[0]);
            s.hri[s.hriLength++] = static_cast<std::uint8_t>(digits[1]);
        } else {
            s.hri[s.hriLength++] = (lookup == 0 && b >= 0x60) ? BarcodeSymbol::kMarker : b;
        }
    }
    if (characters == 0) return false;  // a symbol without data reads as nothing
    int sum = start;
    for (int i = 0; i < count; ++i) sum += (i + 1) * symbols[i];

    s.pattern(TabC128[start], 11);
    for (int i = 0; i < count; ++i) s.pattern(TabC128[symbols[i]], 11);
    s.pattern(TabC128[sum % 103], 11);
    s.pattern(kStop, 13);
    return true;
}

}  // namespace barcode1d
