#pragma once
// The attribute command block sent before (and, with a default font, after)
// every text: ESC ! mode, ESC a justification, GS ! size, GS L left margin
// and, when a width is given, GS W printing-area width.
#include <cstdint>
#include <vector>

#include "Selvoran/Text/PrinterFont.h"

class Text {
public:
    // `length` -1 means no printing-area width.
    static std::vector<std::uint8_t> CreateTextCommands(const PrinterFont& font, std::int32_t start,
                                                        std::int32_t length);
};
