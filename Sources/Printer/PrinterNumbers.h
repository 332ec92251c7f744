#pragma once
// Numbers and words of the printer's settings.
#include <climits>
#include <cmath>
#include <optional>

#include <string>

#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/Result.h"
#include "Sources/Common/Value.h"

namespace printer_numbers {

// A number object's whole value (the fraction dropped), or none when it has
// none: NaN, an infinity, or beyond the range of a signed machine word.
inline std::optional<long long> wholeValue(const Number& number) {
    const double v = number.value;
    if (!std::isfinite(v)) return std::nullopt;
    const double truncated = std::trunc(v);
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) return std::nullopt;
    return static_cast<long long>(truncated);
}

// A stored setting as the library's int, clamped (beyond the range it is
// refused there like any other value that cannot print).
inline int libraryInt(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A setting's word that is none of its words: (-80, prefix + the word as
// given + " is not suppoted!").
inline Result unsupportedWord(const char* prefix, const std::string& word) {
    std::string message = prefix;
    message.append(word).append(" is not suppoted!");
    return {PluginErrorsTable::Code(PluginErrors::kUnknownError), message};
}

// The alignment words of pictures and barcodes: "left" 0, "center" -1,
// "right" -2 (any letter case), or none.
std::optional<int> alignmentWord(const std::string& word);
// The word of a stored alignment, or (-80, `unknown`) for another value.
inline Result alignmentAnswer(int value, const char* unknown) {
    switch (value) {
    case 0: return {0, "left"};
    case -1: return {0, "center"};
    case -2: return {0, "right"};
    default: return {PluginErrorsTable::Code(PluginErrors::kUnknownError), unknown};
    }
}

}  // namespace printer_numbers
