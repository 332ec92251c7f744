#pragma once
// The symbol data the printer device hands to the printer library for a
// Code 128 barcode. Characters go into code set B; runs of six or more
// digits go into code set C, two digits a byte. A set selection ("{B",
// 7B 42, or "{C", 7B 43) is written wherever the set changes; the library
// adds start, check and stop characters.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sources/Common/Result.h"

namespace code128 {

// Data of 49 bytes or more is refused.
inline constexpr std::size_t kMaxDataBytes = 48;

struct Code128Data {
    Result result;                   // (0, "0") or the refusal
    std::vector<std::uint8_t> data;  // empty unless result is (0, "0")
};

// Builds the data of `text` (UTF-8). Refuses a text that set B cannot carry
// as it stands (a character outside ASCII, a control character, or "{")
// with (-80, "Text not compatible or not available") and data of 49
// bytes or more with (-80, "Barcode text is too long"). `currentSet` ("B",
// "C" or none) follows the selections while the data is built and is none
// again when this returns; an empty text gives empty data.
Code128Data buildCode128Data(std::string_view text, std::optional<std::string>& currentSet);

// The set C bytes of one run of ASCII digits; an odd run ends with "{B" and
// its last digit, and `currentSet` becomes "B".
std::vector<std::uint8_t> storeCodeC(std::span<const std::uint8_t> run, std::optional<std::string>& currentSet);

}  // namespace code128
