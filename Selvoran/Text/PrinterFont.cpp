#include "Selvoran/Text/PrinterFont.h"

namespace {

// Stores `value` when, taken as unsigned, it is below `limit`.
bool setChecked(std::int32_t& field, int value, unsigned limit, SelvoranLibError* error) {
    SelvoranError::Init(error);
    if (static_cast<unsigned>(value) >= limit) {
        SelvoranError::Create(error, 2);
        return false;
    }
    field = value;
    return true;
}

}  // namespace

void PrinterFont::SetCharWidth(int value, SelvoranLibError* error) { setChecked(charWidth, value, 8, error); }
void PrinterFont::SetCharHeight(int value, SelvoranLibError* error) { setChecked(charHeight, value, 8, error); }
void PrinterFont::SetJustification(int value, SelvoranLibError* error) { setChecked(justification, value, 3, error); }
void PrinterFont::SetCharFontType(int value, SelvoranLibError* error) { setChecked(charFontType, value, 2, error); }

void PrinterFont::SetInternationalCharSet(int value, SelvoranLibError* error) {
    if (setChecked(internationalCharSet, value, 6, error)) encodingCharSet = kNoEncoding;
}

void PrinterFont::SetEncodingCharSet(std::uint32_t value, SelvoranLibError* error) {
    SelvoranError::Init(error);
    encodingCharSet = value;
    internationalCharSet = 0;
}
