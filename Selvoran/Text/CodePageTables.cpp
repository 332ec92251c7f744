#include "Selvoran/Text/CodePageTables.h"

#include <iconv.h>

#include <array>

namespace {

constexpr const char* kConverters[kCodePageTypeCount] = {
    "CP437", "CP850", "CP860", "CP863", "CP865", "CP858", "CP866", "CP857", "CP852", "CP862", "CP737",
};

// PC857 positions the standard leaves unassigned.
constexpr CodePagePair kPc857Extra[] = {{0xF8BB, 0xD5}, {0xF8BC, 0xE7}, {0xF8BD, 0xF2}};

std::vector<CodePagePair> build(int type) {
    std::vector<CodePagePair> table;
    iconv_t cd = iconv_open("UTF-32LE", kConverters[type]);
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    table.reserve(CodePageTables::TAB_UNITOCP_SIZE);
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (r != static_cast<std::size_t>(-1) && inLeft == 0 && sizeof out - outLeft == 4) {
            const std::uint32_t cp =
                out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24);
            table.push_back({cp, b});
            continue;
        }
        if (type == CP_PC857)
            for (const auto& extra : kPc857Extra)
                if (extra.value == b) table.push_back(extra);
    }
    iconv_close(cd);
    return table;
}

}  // namespace

const std::vector<CodePagePair>& CodePageTables::Table(int type) {
    static const std::array<std::vector<CodePagePair>, kCodePageTypeCount> tables = [] {
        std::array<std::vector<CodePagePair>, kCodePageTypeCount> all;
        for (int t = 0; t < kCodePageTypeCount; ++t) all[static_cast<std::size_t>(t)] = build(t);
        return all;
    }();
    static const std::vector<CodePagePair> none;
    if (type < 0 || type >= kCodePageTypeCount) return none;
    return tables[static_cast<std::size_t>(type)];
}

const char* CodePageTables::ConverterName(int type) {
    if (type < 0 || type >= kCodePageTypeCount) return nullptr;
    return kConverters[type];
}
