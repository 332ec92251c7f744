// Code 93 with full ASCII: each byte below 0x80 as one or two characters,
// two check characters, start and stop with its termination bar.
#include "Selvoran/Barcode/BarcodeSymbol.h"

namespace barcode1d {
namespace {

// The 9-module patterns of values 0-46 (43-46 are the shifts ($), (%), (/),
// (+)) and the start/stop character.
constexpr std::uint16_t TabCODE93[47] = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A,  // 0-9
    0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134,  // A-J
    0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6,  // K-T
    0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,                              // U-Z
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE,                       // - . space $ / + %
    0x126, 0x1DA, 0x1D6, 0x132,                                            // ($) (%) (/) (+)
};
constexpr std::uint16_t kStartStop = 0x15E;
constexpr const char* kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
enum : std::uint8_t { C93_DOLLAR = 43, C93_PERCENT = 44, C93_SLASH = 45, C93_PLUS = 46 };

int value(char c) {
    const char* p = std::strchr(kChars, c);
    return (p && c) ? static_cast<int>(p - kChars) : -1;
}

// Full ASCII: one byte below 0x80 as one or two values; answers the count.
int TabC93FA(std::uint8_t c, std::uint8_t out[2]) {
    auto pair = [&](std::uint8_t shift, char letter) {
        out[0] = shift;
        out[1] = static_cast<std::uint8_t>(value(letter));
        return 2;
    };
    if (c == 0) return pair(C93_PERCENT, 'U');
    if (c <= 26) return pair(C93_DOLLAR, static_cast<char>('A' + c - 1));
    if (c <= 31) return pair(C93_PERCENT, static_cast<char>('A' + c - 27));
    const int direct = value(static_cast<char>(c));
    if (direct >= 0) {
        out[0] = static_cast<std::uint8_t>(direct);
        return 1;
    }
    if (c <= ',') return pair(C93_SLASH, static_cast<char>('A' + c - '!'));
    if (c == ':') return pair(C93_SLASH, 'Z');
    if (c <= '?') return pair(C93_PERCENT, static_cast<char>('F' + c - ';'));
    if (c == '@') return pair(C93_PERCENT, 'V');
    if (c <= '_') return pair(C93_PERCENT, static_cast<char>('K' + c - '['));
    if (c == '`') return pair(C93_PERCENT, 'W');
    if (c <= 'z') return pair(C93_PLUS, static_cast<char>('A' + c - 'a'));
    return pair(C93_PERCENT, static_cast<char>('P' + c - '{'));  // { | } ~ DEL
}

}  // namespace

bool code93(BarcodeSymbol& s) {
    const int n = s.textLength();
    if (n == 0) return false;
    std::uint8_t values[BarcodeSymbol::kTextSize];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (s.text[i] >= 0x80) return false;
        std::uint8_t pair[2];
        const int k = TabC93FA(s.text[i], pair);
        // The expansion and the two check characters share the working text.
        if (m + k + 2 > BarcodeSymbol::kTextSize) return false;
        for (int j = 0; j < k; ++j) values[m++] = pair[j];
    }
    auto weighted = [&](int count, int maxWeight) {
        int sum = 0;
        for (int i = 0; i < count; ++i) sum += values[i] * ((count - 1 - i) % maxWeight + 1);
        return static_cast<std::uint8_t>(sum % 47);
    };
    values[m] = weighted(m, 20);
    values[m + 1] = weighted(m + 1, 15);
    m += 2;

    s.pattern(kStartStop, 9);
    for (int i = 0; i < m; ++i) s.pattern(TabCODE93[values[i]], 9);
    s.pattern(kStartStop, 9);
    s.pattern(1, 1);

    // The readable text, framed by ESC; n is at most 48 here.
    std::uint8_t text[BarcodeSymbol::kTextSize];
    std::memcpy(text, s.text, static_cast<std::size_t>(n));
    std::memset(s.text, 0, sizeof s.text);
    s.text[0] = 0x1B;
    for (int i = 0; i < n; ++i) s.text[1 + i] = (text[i] < 0x20 || text[i] == 0x7F) ? BarcodeSymbol::kMarker : text[i];
    s.text[1 + n] = 0x1B;
    return true;
}

}  // namespace barcode1d
