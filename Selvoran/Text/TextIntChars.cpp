#include "Selvoran/Text/TextIntChars.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "Selvoran/Text/CodePageTables.h"

namespace {

using Bytes = TextIntChars::Bytes;

// UTF-16 code units of the text, by the same walk as UTF8toUnicode.
std::vector<std::uint16_t> units(const std::string& s) {
    std::vector<std::uint16_t> out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && p[i] != 0) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            out.push_back(static_cast<std::uint16_t>(lead));
            i += 1;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            if (i + 1 >= n || p[i + 1] == 0) break;
            const unsigned b2 = p[i + 1];
            const unsigned hi = (lead >> 2) & 0x07;
            const unsigned lo = ((lead & 0x03) << 6) | (b2 & 0x3F);
            out.push_back(static_cast<std::uint16_t>((hi << 8) | lo));
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (i + 2 >= n || p[i + 1] == 0 || p[i + 2] == 0) break;
            const unsigned b2 = p[i + 1], b3 = p[i + 2];
            const unsigned hi = ((lead & 0x0F) << 4) | ((b2 >> 2) & 0x0F);
            const unsigned lo = ((b2 & 0x03) << 6) | (b3 & 0x3F);
            out.push_back(static_cast<std::uint16_t>((hi << 8) | lo));
            i += 3;
        } else {
            i += 1;  // four-byte leads and stray continuation bytes
        }
    }
    return out;
}

// International sets 1..5.
constexpr int kFixedPage[6] = {-1, CP_PC866, CP_PC857, CP_PC852, CP_PC862, CP_PC737};

struct EncodingRow {
    std::uint32_t number;
    const char* converter;
};

// Platform string-encoding numbers this library converts: the plain ones
// and the DOS pages in their converted form (0x80000000 | page code).
constexpr EncodingRow kEncodings[] = {
    {1, "ASCII"},          {4, "UTF-8"},          {5, "ISO-8859-1"},     {9, "ISO-8859-2"},     {11, "CP1251"},
    {12, "CP1252"},        {13, "CP1253"},        {14, "CP1254"},        {15, "CP1250"},        {30, "MACINTOSH"},
    {0x80000400, "CP437"}, {0x80000405, "CP737"}, {0x80000406, "CP775"}, {0x80000410, "CP850"}, {0x80000412, "CP852"},
    {0x80000413, "CP855"}, {0x80000414, "CP857"}, {0x80000415, "CP860"}, {0x80000416, "CP861"}, {0x80000417, "CP862"},
    {0x80000418, "CP863"}, {0x80000419, "CP864"}, {0x8000041A, "CP865"}, {0x8000041B, "CP866"}, {0x8000041C, "CP869"},
};

const char* converterFor(std::uint32_t encoding) {
    for (const auto& row : kEncodings)
        if (row.number == encoding) return row.converter;
    return nullptr;
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a bad byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

Bytes TextIntChars::UTF8toUnicode(const std::string& utf8) {
    Bytes out;
    const auto u = units(utf8);
    out.reserve(u.size() * 2);
    for (std::uint16_t unit : u) {
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
    return out;
}

bool TextIntChars::IsKnownEncoding(std::uint32_t encoding) {
    const char* name = converterFor(encoding);
    if (!name) return false;
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

std::optional<Bytes> TextIntChars::GetTextBytes(const std::string& text, std::uint32_t encoding) {
    const char* name = converterFor(encoding);
    if (!name) return std::nullopt;
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;

    Bytes out;
    std::string in = text;
    char* inp = in.data();
    std::size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outp = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        out.insert(out.end(), reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(outp));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A character the encoding lacks (or a broken sequence): "?" for it.
        out.push_back('?');
        const std::size_t skip = std::min(inLeft, sequenceLength(static_cast<unsigned char>(*inp)));
        inp += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state the encoding ends with.
    char* outp = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    out.insert(out.end(), reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(outp));
    iconv_close(cd);
    return out;
}

std::optional<Bytes> TextIntChars::GetCharBytes(std::uint32_t codePoint, std::uint32_t codePageType) {
    if (codePageType >= static_cast<std::uint32_t>(kCodePageTypeCount)) return Bytes{'?'};
    for (const CodePagePair& pair : CodePageTables::Table(static_cast<int>(codePageType))) {
        if (pair.unicode != codePoint) continue;
        Bytes out;
        std::uint32_t v = pair.value;
        do {
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            v >>= 8;
        } while (v != 0);
        return out;
    }
    return std::nullopt;
}

Bytes TextIntChars::GetTextBytes(const std::string& text, std::span<const std::uint8_t> codePageTypes,
                                 std::span<const std::uint8_t> codePageCommands, int internationalCharSet) {
    Bytes out;
    if (text.empty()) return out;
    const auto u = units(text);
    out.reserve(u.size() + 8);
    const std::size_t pages = std::min(codePageTypes.size(), codePageCommands.size());
    bool selected = false;
    std::size_t p = 0;

    for (std::uint16_t unit : u) {
        if (unit < 0x80) {
            out.push_back(static_cast<std::uint8_t>(unit));
            continue;
        }
        if (internationalCharSet >= 1 && internationalCharSet <= 5) {
            const auto b = GetCharBytes(unit, static_cast<std::uint32_t>(kFixedPage[internationalCharSet]));
            if (b) out.insert(out.end(), b->begin(), b->end());
            else out.push_back('?');
            continue;
        }
        if (pages == 0) {
            out.push_back('?');
            continue;
        }
        if (!selected) {
            out.push_back(0x1B);
            out.push_back(0x74);
            out.push_back(codePageCommands[0]);
            selected = true;
            p = 0;
        }
        bool found = false;
        for (std::size_t tries = 0; tries < pages; ++tries) {
            const auto b = GetCharBytes(unit, codePageTypes[p]);
            if (b) {
                out.push_back(0x1B);
                out.push_back(0x74);
                out.push_back(codePageCommands[p]);
                out.insert(out.end(), b->begin(), b->end());
                found = true;
                break;
            }
            p = (p + 1) % pages;
        }
        if (!found) out.push_back('?');  // after a full turn p is where it started
    }
    return out;
}

bool TextIntChars::ContainsCommandCharacters(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    return false;
}
