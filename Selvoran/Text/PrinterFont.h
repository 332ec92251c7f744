#pragma once
// Text attributes for one text job: size multipliers, bold, italic,
// underline, justification, font A or B, and the character set. The
// international set (0 automatic code pages, 1..5 one fixed page) and the
// encoding (a platform string-encoding number, kNoEncoding for none)
// exclude each other: setting one resets the other.
#include <cstdint>

#include "Selvoran/Other/SelvoranError.h"

class PrinterFont {
public:
    static constexpr std::uint32_t kNoEncoding = 0xFFFFFFFFu;

    PrinterFont() = default;  // every field at its default

    // Setters with an error slot clear it first; an out-of-range value
    // (taken as unsigned, so negative values too) reports code 2 and keeps
    // the old value.
    int GetCharWidth() const { return charWidth; }
    void SetCharWidth(int value, SelvoranLibError* error);  // 0..7
    int GetCharHeight() const { return charHeight; }
    void SetCharHeight(int value, SelvoranLibError* error);  // 0..7
    int GetJustification() const { return justification; }
    void SetJustification(int value, SelvoranLibError* error);  // 0 left, 1 centre, 2 right
    int GetCharFontType() const { return charFontType; }
    void SetCharFontType(int value, SelvoranLibError* error);  // 0 font A, 1 font B
    int GetInternationalCharSet() const { return internationalCharSet; }
    void SetInternationalCharSet(int value, SelvoranLibError* error);  // 0..5
    std::uint32_t GetEncodingCharSet() const { return encodingCharSet; }
    void SetEncodingCharSet(std::uint32_t value, SelvoranLibError* error);

    bool GetEmphasized() const { return bemphasized != 0; }
    void SetEmphasized(bool on) { bemphasized = on ? 1 : 0; }
    bool GetItalic() const { return bitalic != 0; }
    void SetItalic(bool on) { bitalic = on ? 1 : 0; }
    bool GetUnderline() const { return bunderline != 0; }
    void SetUnderline(bool on) { bunderline = on ? 1 : 0; }

private:
    std::int32_t charWidth = 0;
    std::int32_t charHeight = 0;
    std::uint8_t bemphasized = 0;
    std::uint8_t bitalic = 0;
    std::uint8_t bunderline = 0;
    std::int32_t justification = 0;
    std::int32_t charFontType = 0;
    std::int32_t internationalCharSet = 0;
    std::uint32_t encodingCharSet = kNoEncoding;
};
