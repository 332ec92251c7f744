/*
 * Turns readable test text into bytes, by pairing hexadecimal digits or by taking the characters
 * as they stand.
 */
#pragma once
// Bytes written as hexadecimal text in tests: "8ea2 b7ca" or "8EA2B7CA"
// (blanks are skipped).
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> hexBytes(const std::string& text) {
    std::vector<std::uint8_t> out;
    // Holds the first digit of a pair, or -1 between pairs: "8e" gives 8, then 8 << 4 | 14 = 0x8e.
    // A blank may even split a pair.
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("not hexadecimal: " + text);
        const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = nibble;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of digits: " + text);
    return out;
}

inline std::vector<std::uint8_t> bytesOfText(const std::string& text) { return {text.begin(), text.end()}; }
