#include "Selvoran/Text/Text.h"

#include "Selvoran/Log/LibLog.h"

namespace {

constexpr std::uint8_t kWidthNibble[8] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
constexpr std::uint8_t kHeightNibble[8] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

void push16(std::vector<std::uint8_t>& out, std::int32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> Text::CreateTextCommands(const PrinterFont& font, std::int32_t start, std::int32_t length) {
    std::vector<std::uint8_t> out;
    out.reserve(16);

    std::uint8_t mode = 0;
    if (font.GetCharFontType() == 1) {
        mode |= 0x01;
        LibLog::LogInfo(__func__, "Font - Type B");
    }
    if (font.GetEmphasized()) {
        mode |= 0x08;
        LibLog::LogInfo(__func__, "Font - Bold");
    }
    if (font.GetItalic()) {
        mode |= 0x40;
        LibLog::LogInfo(__func__, "Font - Italic");
    }
    if (font.GetUnderline()) {
        mode |= 0x80;
        LibLog::LogInfo(__func__, "Font - Underline");
    }
    out.push_back(0x1B);
    out.push_back(0x21);
    out.push_back(mode);

    out.push_back(0x1B);
    out.push_back(0x61);
    out.push_back(static_cast<std::uint8_t>(font.GetJustification() & 0xFF));

    // The setters keep both values in 0..7; the mask keeps the lookup in
    // the tables whatever happens.
    const std::uint8_t size = static_cast<std::uint8_t>(kWidthNibble[font.GetCharWidth() & 0x07] |
                                                        kHeightNibble[font.GetCharHeight() & 0x07]);
    LibLog::LogInfo(__func__, "Font - Size 0x%02X", size);
    out.push_back(0x1D);
    out.push_back(0x21);
    out.push_back(size);

    out.push_back(0x1D);
    out.push_back(0x4C);
    push16(out, start);

    if (length != -1) {
        out.push_back(0x1D);
        out.push_back(0x57);
        push16(out, length);
    }
    return out;
}
