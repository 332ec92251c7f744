#pragma once
// The state one one-dimensional encoding works on, shared by the encoders of
// the ten symbologies (one file each): the working text, the bar row being
// placed and the readable text of Code 128.
//
// Bars are placed left to right at their position: run(bar, modules) sets
// modules x barWidth dots from the current position on. The row holds 4080
// dots; a symbol that reaches past them is marked as overflowing (no printer
// is that wide).
#include <bit>
#include <cstdint>
#include <cstring>

struct BarcodeSymbol {
    static constexpr int kTextSize = 50;
    static constexpr int kRowDots = 4080;
    static constexpr std::uint8_t kMarker = 0xFE;  // a character without a readable form
    static constexpr std::uint8_t kEnd128 = 0xFF;  // end of Code 128 data

    int barWidth = 1;
    std::uint8_t text[kTextSize];
    std::uint8_t row[kRowDots / 8] = {};
    long long position = 0;
    int lastBar = -1;  // the last dot of a bar within the row
    // The readable text of Code 128, which grows past the working text when
    // set C pairs are written out as digits; used when hriLength >= 0.
    std::uint8_t hri[3 * kTextSize];
    int hriLength = -1;

    void clear() {
        std::memset(text, 0, sizeof text);
        // Only what the last encoding reached needs clearing.
        if (lastBar >= 0) std::memset(row, 0, static_cast<std::size_t>(lastBar / 8 + 1));
        position = 0;
        lastBar = -1;
        hriLength = -1;
    }
    bool overflow() const { return position > kRowDots; }

    // `modules` modules of bar (true) or space from the current position.
    void run(bool bar, long long modules) {
        const long long dots = modules * barWidth;
        if (dots <= 0) return;
        const long long from = position;
        position += dots;
        if (!bar || from >= kRowDots) return;
        const int start = static_cast<int>(from);
        const int end = position > kRowDots ? kRowDots : static_cast<int>(position);
        lastBar = end - 1;
        int x = start;
        // Partial first byte, whole bytes, partial last byte.
        while (x < end && (x & 7)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7)), ++x;
        if (end - x >= 8) {
            std::memset(row + (x >> 3), 0xFF, static_cast<std::size_t>((end - x) >> 3));
            x += (end - x) & ~7;
        }
        while (x < end) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7)), ++x;
    }
    // The low `count` bits of `pattern`, most significant first, one module
    // each (1 bar, 0 space).
    void pattern(std::uint32_t bits, int count) {
        for (int k = count - 1; k >= 0;) {
            const bool bar = (bits >> k) & 1;
            int same = 1;
            while (k - same >= 0 && (((bits >> (k - same)) & 1) != 0) == bar) ++same;
            run(bar, same);
            k -= same;
        }
    }
    // The same as pattern() (count at most 25), one dot a module placed as
    // whole bytes when the row has room; wider bars go run by run.
    void modules(std::uint32_t bits, int count) {
        if (barWidth != 1 || position + count > kRowDots) return pattern(bits, count);
        bits &= (count < 32 ? (std::uint32_t(1) << count) : 0u) - 1u;
        const int at = static_cast<int>(position);
        position += count;
        if (!bits) return;
        // The modules shifted to their place in a 32-bit window that starts
        // at the byte of the first one.
        const std::uint32_t window = bits << (32 - count - (at & 7));
        std::uint8_t* out = row + (at >> 3);
        const int bytes = ((at & 7) + count + 7) >> 3;
        for (int i = 0; i < bytes; ++i) out[i] |= static_cast<std::uint8_t>(window >> (24 - 8 * i));
        lastBar = at + count - 1 - std::countr_zero(bits);
    }
    // `count` elements, bar first and alternating; bit i (from the top) of
    // `wideMask` set for a wide (3-module) element, others narrow.
    void elements(std::uint32_t wideMask, int count) {
        for (int k = count - 1; k >= 0; --k) run(((count - 1 - k) % 2) == 0, ((wideMask >> k) & 1) ? 3 : 1);
    }

    // Bytes of the working text before its first 0.
    int textLength() const {
        int n = 0;
        while (n < kTextSize && text[n] != 0) ++n;
        return n;
    }
    bool allDigits(int from, int to) const {
        for (int i = from; i < to; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        return true;
    }
    static int digit(std::uint8_t c) { return c - '0'; }
};

// The encoders: each reads the working text, places its bars and leaves the
// readable text in the working text (or, Code 128, in `hri`). False for data
// the symbology does not take.
namespace barcode1d {
bool upca(BarcodeSymbol& s);
bool upce(BarcodeSymbol& s);
bool ean13(BarcodeSymbol& s);
bool ean8(BarcodeSymbol& s);
bool code39(BarcodeSymbol& s);
bool itf(BarcodeSymbol& s);
bool codabar(BarcodeSymbol& s);
bool code93(BarcodeSymbol& s);
bool code128(BarcodeSymbol& s);
bool code32(BarcodeSymbol& s);

// Shared by the EAN/UPC family: the check digit of the first `digits`
// digits (the digit next to it weighs 3), and one digit in set 0 A, 1 B or
// 2 C.
int eanCheckDigit(const std::uint8_t* digits, int count);
void eanDigit(BarcodeSymbol& s, int digit, int set);
void guardedHalves(BarcodeSymbol& s, int half);
// Shared by Code 39 and Code 32: one character, or false when it has none.
bool code39Character(BarcodeSymbol& s, std::uint8_t c);
bool isCode39Character(std::uint8_t c);
}  // namespace barcode1d
