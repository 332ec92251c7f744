/*
 * Turns the bytes of a printer code table into Unicode and UTF-8. A table entry is found by
 * number, and its charset name is run through iconv on first use to fill an array that is kept for
 * the rest of the process. The UTF-8 encoder shares no state with the tables.
 */
#include "Simulator/Printer/CodePages.h"

#include <iconv.h>

#include <cstring>
#include <map>
#include <mutex>

namespace sim {

namespace {

const CodeTable kTables[] = {
    {0, "PC437", "CP437"}, {2, "PC850", "CP850"}, {3, "PC860", "CP860"},
    {4, "PC863", "CP863"}, {5, "PC865", "CP865"}, {19, "PC858", "IBM858"},
};

UpperHalf buildUpperHalf(const char* charset) {
    UpperHalf half;
    half.fill(U'\uFFFD');
    iconv_t cd = iconv_open("UTF-32LE", charset);
    // A charset iconv doesn't know gives a half of U+FFFD only, which upperHalf then keeps like
    // any other.
    if (cd == reinterpret_cast<iconv_t>(-1)) return half;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // One character is four bytes in UTF-32, so exactly half of the 8-byte buffer must remain;
        // otherwise the U+FFFD stays.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 4)
            half[static_cast<std::size_t>(i)] =
                static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    }
    iconv_close(cd);
    return half;
}

}  // namespace

const CodeTable* codeTableForNumber(int number) {
    for (const auto& t : kTables)
        if (t.number == number) return &t;
    return nullptr;
}

const UpperHalf& upperHalf(const CodeTable& table) {
    static std::mutex m;
    // Keyed by number alone. Map nodes never move, so the returned reference outlives the lock.
    static std::map<int, UpperHalf> built;
    std::lock_guard<std::mutex> g(m);
    auto it = built.find(table.number);
    if (it == built.end()) it = built.emplace(table.number, buildUpperHalf(table.charset)).first;
    return it->second;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace sim
