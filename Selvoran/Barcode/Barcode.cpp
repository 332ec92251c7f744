#include "Selvoran/Barcode/Barcode.h"

#include <algorithm>
#include <cstring>

#include "Selvoran/Log/LibLog.h"

namespace {

// EAN/UPC digit codes, 7 modules each: left odd (A), left even (B), right (C).
constexpr std::uint8_t TabEANA[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
constexpr std::uint8_t TabEANB[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
constexpr std::uint8_t TabEANC[10] = {0x72, 0x66, 0x6C, 0x42, 0x5C, 0x4E, 0x50, 0x44, 0x48, 0x74};

// EAN-13: the sets of digits 2-7 by the first digit, a set bit (from the top
// of six) for set B.
constexpr std::uint8_t EAN_chr13[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

// UPC-E: the sets of the six digits by the check digit, number system 0; a
// set bit (from the top of six) for set B. Number system 1 is the inverse.
constexpr std::uint8_t UPCE_TAB[10] = {0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25};

// Code 39: nine elements (bar first), a set bit for a wide one.
struct Code39Char {
    char c;
    std::uint16_t wide;
};
constexpr Code39Char TabCODE39[] = {
    {'0', 0x034}, {'1', 0x121}, {'2', 0x061}, {'3', 0x160}, {'4', 0x031}, {'5', 0x130}, {'6', 0x070},
    {'7', 0x025}, {'8', 0x124}, {'9', 0x064}, {'A', 0x109}, {'B', 0x049}, {'C', 0x148}, {'D', 0x019},
    {'E', 0x118}, {'F', 0x058}, {'G', 0x00D}, {'H', 0x10C}, {'I', 0x04C}, {'J', 0x01C}, {'K', 0x103},
    {'L', 0x043}, {'M', 0x142}, {'N', 0x013}, {'O', 0x112}, {'P', 0x052}, {'Q', 0x007}, {'R', 0x106},
    {'S', 0x046}, {'T', 0x016}, {'U', 0x181}, {'V', 0x0C1}, {'W', 0x1C0}, {'X', 0x091}, {'Y', 0x190},
    {'Z', 0x0D0}, {'-', 0x085}, {'.', 0x184}, {' ', 0x0C4}, {'$', 0x0A8}, {'/', 0x0A2}, {'+', 0x08A},
    {'%', 0x02A}, {'*', 0x094},
};

std::optional<std::uint16_t> code39(std::uint8_t c) {
    for (const Code39Char& e : TabCODE39)
        if (static_cast<std::uint8_t>(e.c) == c) return e.wide;
    return std::nullopt;
}

// ITF: five elements per digit, a set bit for a wide one.
constexpr std::uint8_t TabITF[10] = {0x06, 0x11, 0x09, 0x18, 0x05, 0x14, 0x0C, 0x03, 0x12, 0x0A};

// Codabar: seven elements (bar first), a set bit for a wide one.
struct CodabarChar {
    char c;
    std::uint8_t wide;
};
constexpr CodabarChar TabCODABAR[20] = {
    {'0', 0x03}, {'1', 0x06}, {'2', 0x09}, {'3', 0x60}, {'4', 0x12}, {'5', 0x42}, {'6', 0x21},
    {'7', 0x24}, {'8', 0x30}, {'9', 0x48}, {'-', 0x0C}, {'$', 0x18}, {':', 0x45}, {'/', 0x51},
    {'.', 0x54}, {'+', 0x15}, {'A', 0x1A}, {'B', 0x29}, {'C', 0x0B}, {'D', 0x0E},
};

// Code 93: the 9-module patterns of values 0-46 (43-46 are the shifts ($),
// (%), (/), (+)) and the start/stop character.
constexpr std::uint16_t TabCODE93[47] = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A,  // 0-9
    0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134,  // A-J
    0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6,  // K-T
    0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,                              // U-Z
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE,                       // - . space $ / + %
    0x126, 0x1DA, 0x1D6, 0x132,                                            // ($) (%) (/) (+)
};
constexpr std::uint16_t kCode93StartStop = 0x15E;
constexpr const char* kCode93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
enum : std::uint8_t { C93_DOLLAR = 43, C93_PERCENT = 44, C93_SLASH = 45, C93_PLUS = 46 };

int code93Value(char c) {
    const char* p = std::strchr(kCode93Chars, c);
    return (p && c) ? static_cast<int>(p - kCode93Chars) : -1;
}

// Full ASCII: one byte below 0x80 as one or two Code 93 values; answers the
// count.
int TabC93FA(std::uint8_t c, std::uint8_t out[2]) {
    auto pair = [&](std::uint8_t shift, char letter) {
        out[0] = shift;
        out[1] = static_cast<std::uint8_t>(code93Value(letter));
        return 2;
    };
    if (c == 0) return pair(C93_PERCENT, 'U');
    if (c <= 26) return pair(C93_DOLLAR, static_cast<char>('A' + c - 1));
    if (c <= 31) return pair(C93_PERCENT, static_cast<char>('A' + c - 27));
    const int direct = code93Value(static_cast<char>(c));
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

// Code 128: the 11-module patterns of values 0-102 and the starts 103-105.
constexpr std::uint16_t TabC128[106] = {
    0x6CC, 0x66C, 0x666, 0x498, 0x48C, 0x44C, 0x4C8, 0x4C4, 0x464, 0x648, 0x644, 0x624, 0x59C, 0x4DC,
    0x4CE, 0x5CC, 0x4EC, 0x4E6, 0x672, 0x65C, 0x64E, 0x6E4, 0x674, 0x76E, 0x74C, 0x72C, 0x726, 0x764,
    0x734, 0x732, 0x6D8, 0x6C6, 0x636, 0x518, 0x458, 0x446, 0x588, 0x468, 0x462, 0x688, 0x628, 0x622,
    0x5B8, 0x58E, 0x46E, 0x5D8, 0x5C6, 0x476, 0x776, 0x68E, 0x62E, 0x6E8, 0x6E2, 0x6EE, 0x758, 0x746,
    0x716, 0x768, 0x762, 0x71A, 0x77A, 0x642, 0x78A, 0x530, 0x50C, 0x4B0, 0x486, 0x42C, 0x426, 0x590,
    0x584, 0x4D0, 0x4C2, 0x434, 0x432, 0x612, 0x650, 0x7BA, 0x614, 0x47A, 0x53C, 0x4BC, 0x49E, 0x5E4,
    0x4F4, 0x4F2, 0x7A4, 0x794, 0x792, 0x6DE, 0x6F6, 0x7B6, 0x578, 0x51E, 0x45E, 0x5E8, 0x5E2, 0x7A8,
    0x7A2, 0x5DE, 0x5EE, 0x75E, 0x7AE, 0x684, 0x690, 0x69C,
};
constexpr std::uint16_t kCode128Stop = 0x18EB;  // 13 modules, termination bar included
enum : int {
    C128_FNC3 = 96, C128_FNC2 = 97, C128_SHIFT = 98, C128_CODEC = 99, C128_CODEB = 100,
    C128_FNC4_B = 100, C128_CODEA = 101, C128_FNC4_A = 101, C128_FNC1 = 102, C128_START_A = 103,
};

// The symbol value of a "{" pair in the current set (0 A, 1 B, 2 C), or -1
// when the set has none.
int code128Control(int set, std::uint8_t letter) {
    switch (letter) {
    case 'A': return set == 0 ? -1 : C128_CODEA;
    case 'B': return set == 1 ? -1 : C128_CODEB;
    case 'C': return set == 2 ? -1 : C128_CODEC;
    case '1': return C128_FNC1;
    case '2': return set == 2 ? -1 : C128_FNC2;
    case '3': return set == 2 ? -1 : C128_FNC3;
    case '4': return set == 2 ? -1 : (set == 0 ? C128_FNC4_A : C128_FNC4_B);
    case 'S': return set == 2 ? -1 : C128_SHIFT;
    default: return -1;
    }
}

// The symbol value of a data byte in the current set, or -1.
int code128Data(int set, std::uint8_t b) {
    switch (set) {
    case 0: return b < 0x20 ? b + 64 : (b < 0x60 ? b - 32 : -1);
    case 1: return (b >= 0x20 && b < 0x80) ? b - 32 : -1;
    default: return b < 100 ? b : -1;
    }
}

constexpr const char* TabC32 = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";

constexpr std::uint8_t kMarker = 0xFE;  // a character without a readable form
constexpr std::uint8_t kEnd128 = 0xFF;  // end of Code 128 data

const char* typeLogText(BarcodeType type) {
    switch (type) {
    case BARCODE_CODABAR: return "Barcode CODABAR";
    case BARCODE_UPCA: return "Barcode UPCA";
    case BARCODE_UPCE: return "Barcode UPCE";
    case BARCODE_EAN13: return "Barcode EAN13";
    case BARCODE_EAN8: return "Barcode EAN8";
    case BARCODE_CODE39: return "Barcode CODE39";
    case BARCODE_ITF: return "Barcode ITF";
    case BARCODE_CODE93: return "Barcode CODE93";
    case BARCODE_CODE128: return "Barcode CODE128";
    case BARCODE_CODE32: return "Barcode CODE32";
    default: return nullptr;
    }
}

int digit(std::uint8_t c) { return c - '0'; }

}  // namespace

Barcode::Barcode() { ClearBarcode(); }

void Barcode::ClearBarcode() {
    std::memset(barbuf, 0, sizeof barbuf);
    std::memset(rowbar, 0, sizeof rowbar);
    std::memset(hribuf, 0, sizeof hribuf);
    hriLength = -1;
}

void Barcode::shiftRun(bool bit, long long count) {
    if (count <= 0) return;
    // Past the register's length every place holds the same bit.
    const int n = static_cast<int>(std::min<long long>(count, kRowBits));
    const int words = n / 16, bits = n % 16;
    const std::uint16_t fill = bit ? 0xFFFF : 0;
    if (words) {
        for (int i = 0; i < kRowWords; ++i) rowbar[i] = i + words < kRowWords ? rowbar[i + words] : fill;
    }
    if (bits) {
        for (int i = 0; i + 1 < kRowWords; ++i)
            rowbar[i] = static_cast<std::uint16_t>((rowbar[i] << bits) | (rowbar[i + 1] >> (16 - bits)));
        rowbar[kRowWords - 1] =
            static_cast<std::uint16_t>((rowbar[kRowWords - 1] << bits) | (fill >> (16 - bits)));
    }
}

void Barcode::shiftrowbar(std::uint32_t pattern, int bitCount) {
    for (int k = bitCount - 1; k >= 0; --k) shiftRun(((pattern >> k) & 1) != 0, BarWidth);
}

void Barcode::shiftElements(std::uint32_t wideMask, int elements) {
    for (int k = elements - 1; k >= 0; --k) {
        const bool bar = ((elements - 1 - k) % 2) == 0;
        const long long modules = ((wideMask >> k) & 1) ? 3 : 1;
        shiftRun(bar, modules * BarWidth);
    }
}

int Barcode::textLength() const {
    int n = 0;
    while (n < kTextSize && barbuf[n] != 0) ++n;
    return n;
}

bool Barcode::allDigits(int from, int to) const {
    for (int i = from; i < to; ++i)
        if (barbuf[i] < '0' || barbuf[i] > '9') return false;
    return true;
}

bool Barcode::dataError(SelvoranLibError* error) {
    SelvoranError::Create(error, kErrorData, "%s", kDataNotSupported);
    return false;
}

void Barcode::CKdigUPC() {
    int odd = 0, even = 0;
    for (int i = 0; i <= 10; i += 2) odd += digit(barbuf[i]);
    for (int i = 1; i <= 9; i += 2) even += digit(barbuf[i]);
    const int sum = 3 * odd + even;
    barbuf[11] = static_cast<std::uint8_t>('0' + (10 - sum % 10) % 10);
}

void Barcode::CKdigEAN(int digits) {
    int sum = 0;
    for (int i = 0; i < digits; ++i) {
        // The digit next to the check digit weighs 3.
        const bool heavy = ((digits - 1 - i) % 2) == 0;
        sum += (heavy ? 3 : 1) * digit(barbuf[i]);
    }
    barbuf[digits] = static_cast<std::uint8_t>('0' + (10 - sum % 10) % 10);
}

void Barcode::shiftEAN(int d, int set) {
    const std::uint8_t* table = set == 0 ? TabEANA : (set == 1 ? TabEANB : TabEANC);
    shiftrowbar(table[d], 7);
}

bool Barcode::GestUPCA(SelvoranLibError* error) {
    const int n = textLength();
    if ((n != 11 && n != 12) || !allDigits(0, n)) return dataError(error);
    if (n == 11) CKdigUPC();
    shiftrowbar(0x5, 3);
    for (int i = 0; i < 6; ++i) shiftEAN(digit(barbuf[i]), 0);
    shiftrowbar(0x0A, 5);
    for (int i = 6; i < 12; ++i) shiftEAN(digit(barbuf[i]), 2);
    shiftrowbar(0x5, 3);
    return true;
}

bool Barcode::GestEAN13(SelvoranLibError* error) {
    const int n = textLength();
    if ((n != 12 && n != 13) || !allDigits(0, n)) return dataError(error);
    if (n == 12) CKdigEAN(12);
    const std::uint8_t parity = EAN_chr13[digit(barbuf[0])];
    shiftrowbar(0x5, 3);
    for (int i = 1; i <= 6; ++i) shiftEAN(digit(barbuf[i]), (parity >> (6 - i)) & 1);
    shiftrowbar(0x0A, 5);
    for (int i = 7; i <= 12; ++i) shiftEAN(digit(barbuf[i]), 2);
    shiftrowbar(0x5, 3);
    return true;
}

bool Barcode::GestEAN8(SelvoranLibError* error) {
    const int n = textLength();
    if ((n != 7 && n != 8) || !allDigits(0, n)) return dataError(error);
    if (n == 7) CKdigEAN(7);
    shiftrowbar(0x5, 3);
    for (int i = 0; i < 4; ++i) shiftEAN(digit(barbuf[i]), 0);
    shiftrowbar(0x0A, 5);
    for (int i = 4; i < 8; ++i) shiftEAN(digit(barbuf[i]), 2);
    shiftrowbar(0x5, 3);
    return true;
}

bool Barcode::GestUPCE(SelvoranLibError* error) {
    const int n = textLength();
    if ((n != 11 && n != 12) || !allDigits(0, n)) return dataError(error);
    const int ns = digit(barbuf[0]);
    if (ns > 1) return dataError(error);
    if (barbuf[5] != '0' && digit(barbuf[10]) < 5) return dataError(error);
    if (n == 11) CKdigUPC();
    const int check = digit(barbuf[11]);

    const std::uint8_t* d = barbuf;
    std::uint8_t six[6];
    if (d[5] != '0') {
        const std::uint8_t v[6] = {d[1], d[2], d[3], d[4], d[5], d[10]};
        std::memcpy(six, v, 6);
    } else if (d[4] != '0') {
        const std::uint8_t v[6] = {d[1], d[2], d[3], d[4], d[10], '4'};
        std::memcpy(six, v, 6);
    } else if (d[3] >= '3') {
        const std::uint8_t v[6] = {d[1], d[2], d[3], d[9], d[10], '3'};
        std::memcpy(six, v, 6);
    } else {
        const std::uint8_t v[6] = {d[1], d[2], d[8], d[9], d[10], d[3]};
        std::memcpy(six, v, 6);
    }
    std::uint8_t parity = UPCE_TAB[check];
    if (ns == 1) parity = static_cast<std::uint8_t>(~parity & 0x3F);

    shiftrowbar(0x5, 3);
    for (int i = 0; i < 6; ++i) shiftEAN(digit(six[i]), (parity >> (5 - i)) & 1);
    shiftrowbar(0x15, 6);

    std::memset(barbuf, 0, sizeof barbuf);
    std::memcpy(barbuf, six, 6);
    return true;
}

void Barcode::encodeCode39Text(int length) {
    for (int i = 0; i < length; ++i) {
        shiftElements(*code39(barbuf[i]), 9);
        shiftRun(false, BarWidth);
    }
}

bool Barcode::GestCODE39(SelvoranLibError* error) {
    const int n = textLength();
    std::uint8_t framed[kTextSize + 2];
    int m = 0;
    int i = 0;
    if (n > 0 && barbuf[0] == '*') {
        framed[m++] = '*';
        i = 1;
    } else {
        framed[m++] = '*';
    }
    for (; i < n && barbuf[i] != '*'; ++i) {
        if (!code39(barbuf[i])) return dataError(error);
        framed[m++] = barbuf[i];
    }
    framed[m++] = '*';
    if (m > kTextSize) return dataError(error);

    std::memset(barbuf, 0, sizeof barbuf);
    std::memcpy(barbuf, framed, static_cast<std::size_t>(m));
    encodeCode39Text(m);
    return true;
}

bool Barcode::GestITF(SelvoranLibError* error) {
    int n = textLength();
    if (!allDigits(0, n)) return dataError(error);
    if (n % 2 == 1) {
        int even = 0, odd = 0;
        for (int i = 0; i < n; ++i) (i % 2 == 0 ? even : odd) += digit(barbuf[i]);
        const int s = 3 * even + odd;
        // n is at most 49 here, so the text still fits.
        std::memmove(barbuf + 1, barbuf, static_cast<std::size_t>(n));
        barbuf[0] = static_cast<std::uint8_t>('0' + (10 - s % 10) % 10);
        ++n;
    }
    shiftrowbar(0xA, 4);
    for (int i = 0; i < n; i += 2) {
        const std::uint8_t bars = TabITF[digit(barbuf[i])];
        const std::uint8_t spaces = TabITF[digit(barbuf[i + 1])];
        for (int k = 4; k >= 0; --k) {
            shiftRun(true, (((bars >> k) & 1) ? 3LL : 1LL) * BarWidth);
            shiftRun(false, (((spaces >> k) & 1) ? 3LL : 1LL) * BarWidth);
        }
    }
    shiftrowbar(0x1D, 5);
    return true;
}

bool Barcode::GestCODABAR(SelvoranLibError* error) {
    const int n = textLength();
    std::uint8_t wide[kTextSize];
    for (int i = 0; i < n; ++i) {
        const auto* e = std::find_if(std::begin(TabCODABAR), std::end(TabCODABAR),
                                     [&](const CodabarChar& c) { return static_cast<std::uint8_t>(c.c) == barbuf[i]; });
        if (e == std::end(TabCODABAR)) return dataError(error);
        wide[i] = e->wide;
    }
    for (int i = 0; i < n; ++i) {
        shiftElements(wide[i], 7);
        shiftRun(false, BarWidth);
    }
    return true;
}

bool Barcode::GestCODE93(SelvoranLibError* error) {
    const int n = textLength();
    std::uint8_t values[kTextSize];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (barbuf[i] >= 0x80) return dataError(error);
        std::uint8_t pair[2];
        const int k = TabC93FA(barbuf[i], pair);
        // The expansion and the two check characters share the working text.
        if (m + k + 2 > kTextSize) return dataError(error);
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

    shiftrowbar(kCode93StartStop, 9);
    for (int i = 0; i < m; ++i) shiftrowbar(TabCODE93[values[i]], 9);
    shiftrowbar(kCode93StartStop, 9);
    shiftrowbar(1, 1);

    // The readable text, framed by ESC; n is at most 48 here.
    std::uint8_t text[kTextSize];
    std::memcpy(text, barbuf, static_cast<std::size_t>(n));
    std::memset(barbuf, 0, sizeof barbuf);
    barbuf[0] = 0x1B;
    for (int i = 0; i < n; ++i) barbuf[1 + i] = (text[i] < 0x20 || text[i] == 0x7F) ? kMarker : text[i];
    barbuf[1 + n] = 0x1B;
    return true;
}

bool Barcode::GestCODE128(SelvoranLibError* error) {
    int n = 0;
    while (n < kTextSize && barbuf[n] != kEnd128) ++n;
    if (n < 2 || barbuf[0] != '{' || barbuf[1] < 'A' || barbuf[1] > 'C') return dataError(error);

    int set = barbuf[1] - 'A';
    const int start = C128_START_A + set;
    int symbols[kTextSize];
    int count = 0;
    hriLength = 0;
    for (int i = 2; i < n; ++i) {
        const std::uint8_t b = barbuf[i];
        if (b == '{') {
            if (i + 1 >= n) break;  // a lone "{" at the end
            const std::uint8_t letter = barbuf[++i];
            const int v = code128Control(set, letter);
            if (v < 0) continue;
            symbols[count++] = v;
            if (letter >= 'A' && letter <= 'C') set = letter - 'A';
            continue;
        }
        const int v = code128Data(set, b);
        if (v >= 0) symbols[count++] = v;
        if (set == 2) {
            char digits[4];
            const int k = std::snprintf(digits, sizeof digits, "%02d", b);
            std::memcpy(hribuf + hriLength, digits, static_cast<std::size_t>(k));
            hriLength += k;
        } else {
            hribuf[hriLength++] = (set == 0 && b >= 0x60) ? kMarker : b;
        }
    }
    int sum = start;
    for (int i = 0; i < count; ++i) sum += (i + 1) * symbols[i];

    shiftrowbar(TabC128[start], 11);
    for (int i = 0; i < count; ++i) shiftrowbar(TabC128[symbols[i]], 11);
    shiftrowbar(TabC128[sum % 103], 11);
    shiftrowbar(kCode128Stop, 13);
    return true;
}

bool Barcode::GestCODE32(SelvoranLibError* error) {
    const int n = textLength();
    if ((n != 8 && n != 9) || !allDigits(0, n)) return dataError(error);
    if (n == 8) {
        int sum = 0;
        for (int i = 0; i < 8; ++i) {
            const int d = digit(barbuf[i]);
            sum += (i % 2 == 0) ? d : (d >= 5 ? 2 * d - 9 : 2 * d);
        }
        barbuf[8] = static_cast<std::uint8_t>('0' + sum % 10);
    }
    long number = 0;
    for (int i = 0; i < 9; ++i) number = number * 10 + digit(barbuf[i]);
    std::uint8_t text[8];
    text[0] = '*';
    for (int i = 6; i >= 1; --i) {
        text[i] = static_cast<std::uint8_t>(TabC32[number % 32]);
        number /= 32;
    }
    text[7] = '*';

    std::uint8_t nine[9];
    std::memcpy(nine, barbuf, 9);
    std::memset(barbuf, 0, sizeof barbuf);
    std::memcpy(barbuf, text, 8);
    encodeCode39Text(8);

    std::memset(barbuf, 0, sizeof barbuf);
    barbuf[0] = 'A';
    std::memcpy(barbuf + 1, nine, 9);
    return true;
}

std::optional<std::vector<std::uint8_t>> Barcode::AdjustBarcode(SelvoranLibError* error) {
    int first = -1;
    for (int i = 0; i < kRowWords && first < 0; ++i) {
        if (rowbar[i] == 0) continue;
        int bit = 0;
        while (!((rowbar[i] << bit) & 0x8000)) ++bit;
        first = i * 16 + bit;
    }
    if (first < 0) {
        SelvoranError::Create(error, kErrorParameter, "%s", kCreationError);
        return std::nullopt;
    }
    shiftRun(false, first);
    int last = kRowWords - 1;
    while (rowbar[last] == 0) --last;

    std::vector<std::uint8_t> row;
    row.reserve(static_cast<std::size_t>(2 * (last + 1)));
    for (int i = 0; i <= last; ++i) {
        row.push_back(static_cast<std::uint8_t>(rowbar[i] >> 8));
        row.push_back(static_cast<std::uint8_t>(rowbar[i] & 0xFF));
    }
    if (row.back() == 0) row.pop_back();
    return row;
}

std::optional<std::vector<std::uint8_t>> Barcode::GetBarcodeDotLine(std::span<const std::uint8_t> data,
                                                                    BarcodeType type, std::string* hri,
                                                                    int barWidth, SelvoranLibError* error) {
    SelvoranError::Init(error);
    if (hri) hri->clear();
    ClearBarcode();
    BarWidth = barWidth;

    const char* logText = typeLogText(type);
    if (!logText) {
        LibLog::LogError(__func__, "Barcode Type %d not Found", type);
        SelvoranError::Create(error, kErrorParameter, "%s", kTypeNotFound);
        return std::nullopt;
    }
    LibLog::LogInfo(__func__, "%s", logText);

    // The data and, for Code 128, its end marker must fit the working text.
    const std::size_t room = type == BARCODE_CODE128 ? kTextSize - 1 : kTextSize;
    bool ok = data.size() <= room;
    if (ok && type == BARCODE_CODE128)
        ok = std::none_of(data.begin(), data.end(), [](std::uint8_t b) { return b >= 0x80; });
    if (ok) {
        std::copy(data.begin(), data.end(), barbuf);
        // A 0 byte ends the text: nothing after it may reappear once an
        // encoder writes a check digit over it.
        if (type != BARCODE_CODE128) {
            const int n = textLength();
            std::memset(barbuf + n, 0, sizeof barbuf - static_cast<std::size_t>(n));
        }
        switch (type) {
        case BARCODE_UPCA: ok = GestUPCA(error); break;
        case BARCODE_UPCE: ok = GestUPCE(error); break;
        case BARCODE_EAN13: ok = GestEAN13(error); break;
        case BARCODE_EAN8: ok = GestEAN8(error); break;
        case BARCODE_CODE39: ok = GestCODE39(error); break;
        case BARCODE_ITF: ok = GestITF(error); break;
        case BARCODE_CODABAR: ok = GestCODABAR(error); break;
        case BARCODE_CODE93: ok = GestCODE93(error); break;
        case BARCODE_CODE128:
            barbuf[data.size()] = kEnd128;
            ok = GestCODE128(error);
            break;
        default: ok = GestCODE32(error); break;
        }
    } else {
        dataError(error);
    }
    if (!ok) {
        LibLog::LogError(__func__, "Barcode Generation Error %d", kErrorData);
        return std::nullopt;
    }

    auto row = AdjustBarcode(error);
    if (!row) return std::nullopt;

    const std::uint8_t* text = hriLength >= 0 ? hribuf : barbuf;
    const int limit = hriLength >= 0 ? hriLength : kTextSize;
    std::string readable;
    for (int i = 0; i < limit && text[i] != 0 && text[i] != kEnd128; ++i) {
        if (text[i] == kMarker) readable.append("\xEF\xBF\xBD");
        else readable.push_back(static_cast<char>(text[i]));
    }
    LibLog::LogInfo(__func__, "Barcode HRI %s", readable.c_str());
    if (hri) *hri = std::move(readable);
    return row;
}
