#pragma once
// The printer's character code tables: the table an ESC t number selects,
// and the Unicode character each byte 0x80..0xFF of it prints as. The
// upper halves come from the system's iconv.
#include <array>
#include <optional>
#include <string>

namespace sim {

struct CodeTable {
    int number;           // the ESC t number
    const char* name;     // "PC437" ...
    const char* charset;  // iconv's name of the page
};

// The table of an ESC t number, or nothing for a number the printer lacks.
const CodeTable* codeTableForNumber(int number);

// Unicode characters of bytes 0x80..0xFF of a table (U+FFFD where the page
// has none); built once per table.
using UpperHalf = std::array<char32_t, 128>;
const UpperHalf& upperHalf(const CodeTable& table);

// UTF-8 form of one character.
void appendUtf8(std::string& out, char32_t c);

}  // namespace sim
