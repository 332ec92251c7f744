// Text printing of the printer object.
#include "Selvoran/Printers/PrnGenericCommands.h"
#include "Selvoran/Printers/SelvoranPrinterBase.h"
#include "Selvoran/Text/Text.h"
#include "Selvoran/Text/TextIntChars.h"

void SelvoranPrinterBase::innerPrintText(const std::string& text, int start, int length, const PrinterFont* font,
                                         int width, bool check, SelvoranLibError* error) {
    SelvoranLibError own;
    SelvoranLibError* slot = error ? error : &own;
    SelvoranError::Init(slot);
    if (check) {
        if (!font) {
            SelvoranError::Create(slot, 5);
            return;
        }
        // A value printed from a record must not open the drawer, cut or
        // reset the printer: control characters are refused outright.
        if (TextIntChars::ContainsCommandCharacters(text)) {
            SelvoranError::Create(slot, 2, "Text contains control characters");
            return;
        }
        SelvoranLibError portState;
        if (!commPort || !commPort->IsCommunicationOpen(&portState)) {
            SelvoranError::Create(slot, 3);
            return;
        }
        if (length != -1 && (length < 1 || length > width)) {
            SelvoranError::Create(slot, 2);
            return;
        }
        const int used = length == -1 ? 0 : length;
        if (start < 0 || start > width || start + used > width) {
            SelvoranError::Create(slot, 2);
            return;
        }
    }
    if (!font) {
        SelvoranError::Create(slot, 5);
        return;
    }
    // The text bytes are made before anything goes out, so an encoding the
    // library cannot convert sends nothing at all.
    Bytes textBytes;
    if (font->GetEncodingCharSet() == PrinterFont::kNoEncoding) {
        textBytes =
            TextIntChars::GetTextBytes(text, TAB_CODEPAGE_TYPE, TAB_CODEPAGE_CMD, font->GetInternationalCharSet());
    } else {
        auto converted = TextIntChars::GetTextBytes(text, font->GetEncodingCharSet());
        if (!converted) {
            SelvoranError::Create(slot, 2, "Encoding not supported");
            return;
        }
        textBytes = std::move(*converted);
    }
    if (check && !innerIsPrinterOnline(slot)) {
        SelvoranError::Create(slot, 4);
        return;
    }

    // Three writes; the first that fails ends the job and is reported.
    if (!innerWriteData(Text::CreateTextCommands(*font, start, length), slot)) return;
    if (!textBytes.empty() && !innerWriteData(textBytes, slot)) return;
    innerWriteData(Text::CreateTextCommands(PrinterFont(), 0, length), slot);
}

void SelvoranPrinterBase::PrintText(const std::string& text, int start, int length, const PrinterFont& font,
                                    SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { innerPrintText(text, start, length, &font, PAPER_WIDTH, true, s); });
    if (error) *error = e;
}

void SelvoranPrinterBase::PrintTextLF(const std::string& text, int start, int length, const PrinterFont& font,
                                      SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) {
        innerPrintText(text, start, length, &font, PAPER_WIDTH, true, s);
        if (!s->isSet()) innerWriteData(PrnGenericCommands::GetCMD_LF(), s);
    });
    if (error) *error = e;
}

void SelvoranPrinterBase::PrintText(const std::string& text, const PrinterFont& font, SelvoranLibError* error) {
    PrintText(text, 0, -1, font, error);
}

void SelvoranPrinterBase::PrintTextLF(const std::string& text, const PrinterFont& font, SelvoranLibError* error) {
    PrintTextLF(text, 0, -1, font, error);
}

void SelvoranPrinterBase::PrintTextArrayLF(const std::vector<std::string>& lines, const PrinterFont& font,
                                           SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) {
        for (const auto& line : lines) {
            innerPrintText(line, 0, -1, &font, PAPER_WIDTH, true, s);
            if (s->isSet()) return;
            if (!innerWriteData(PrnGenericCommands::GetCMD_LF(), s)) return;
        }
    });
    if (error) *error = e;
}

void SelvoranPrinterBase::PrintText(const std::string& text, SelvoranLibError* error) {
    PrintText(text, PrinterFont(), error);
}

void SelvoranPrinterBase::PrintTextLF(const std::string& text, SelvoranLibError* error) {
    PrintTextLF(text, PrinterFont(), error);
}

void SelvoranPrinterBase::PrintTextArrayLF(const std::vector<std::string>& lines, SelvoranLibError* error) {
    PrintTextArrayLF(lines, PrinterFont(), error);
}
