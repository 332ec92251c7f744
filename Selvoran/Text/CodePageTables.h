#pragma once
// The printer's code pages as Unicode-to-byte tables: for each page, one
// (code point, byte) pair per byte 0x80..0xFF, the standard mapping of the
// upper half of the IBM page, read from the system's converter (iconv) the
// first time a table is asked for. Bytes 0x00..0x7F are ASCII in every page
// and never looked up. In PC857 the three bytes the standard leaves
// unassigned (D5, E7, F2) carry the private-use code points U+F8BB..U+F8BD.
#include <cstddef>
#include <cstdint>
#include <vector>

enum CodePageType : int {
    CP_PC437 = 0,
    CP_PC850 = 1,
    CP_PC860 = 2,
    CP_PC863 = 3,
    CP_PC865 = 4,
    CP_PC858 = 5,
    CP_PC866 = 6,
    CP_PC857 = 7,
    CP_PC852 = 8,
    CP_PC862 = 9,
    CP_PC737 = 10,
    kCodePageTypeCount = 11
};

struct CodePagePair {
    std::uint32_t unicode;
    std::uint32_t value;
};

class CodePageTables {
public:
    static constexpr std::size_t TAB_UNITOCP_SIZE = 128;

    // The table of a code-page type; empty for a type outside 0..10 (or
    // when the system lacks the converter).
    static const std::vector<CodePagePair>& Table(int type);
    // The converter name of a type ("CP437"), or nullptr.
    static const char* ConverterName(int type);
};
