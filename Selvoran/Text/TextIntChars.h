#pragma once
// Unicode text to printer bytes.
//
// Code-page path (GetTextBytes with page lists): ASCII goes out as it is;
// every other character is looked up in the model's pages, starting at the
// page of the last match, and sent as ESC t <page number> <byte>; the first
// such character of a call is preceded by ESC t <first page number>. A
// character no page has becomes "?". International sets 1..5 use one fixed
// page each (PC866, PC857, PC852, PC862, PC737) and send no ESC t.
// Characters beyond U+FFFF are dropped.
//
// Encoding path (GetTextBytes with an encoding number): the platform's
// string conversion for that encoding; characters it lacks become "?".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TextIntChars {
public:
    using Bytes = std::vector<std::uint8_t>;

    // UTF-16 code units, two bytes each, high byte first, up to the first
    // NUL; sequences of four bytes (and stray bytes) are skipped.
    static Bytes UTF8toUnicode(const std::string& utf8);

    // Nothing when the encoding number is not one this library converts.
    static std::optional<Bytes> GetTextBytes(const std::string& text, std::uint32_t encoding);
    static bool IsKnownEncoding(std::uint32_t encoding);

    static Bytes GetTextBytes(const std::string& text, std::span<const std::uint8_t> codePageTypes,
                              std::span<const std::uint8_t> codePageCommands, int internationalCharSet);

    // The character's byte in that page, or nothing; a type of 11 or more
    // answers "?".
    static std::optional<Bytes> GetCharBytes(std::uint32_t codePoint, std::uint32_t codePageType);

    // True when the text holds a C0 control character other than tab, line
    // feed and carriage return (ESC, GS, FS, DLE, CAN, NUL, ...): bytes the
    // printer would take as the start of a command.
    static bool ContainsCommandCharacters(const std::string& text);
};
