// Text into the text command builder: code-page conversion with and
// without an international set, encodings, attribute blocks, and the text
// worker writing to a port of our own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Printers/PrnModelTable.h"
#include "Selvoran/Printers/PrnModels.h"
#include "Selvoran/Text/Text.h"
#include "Selvoran/Text/TextIntChars.h"
#include "tests/support/SinkPort.h"

// Sets up a font from four bytes, then runs the remaining text through the conversions, the
// attribute block and a whole print call. The converters are checked by output size, the print
// call by comparing its error with what reached the port.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Bytes 0-3 choose the font; the rest is the text.
    PrinterFont font;
    font.SetCharWidth(data[0] & 0x0F, nullptr);
    font.SetCharHeight(data[0] >> 4, nullptr);
    // Byte 1 packs several settings: 0x35 gives justification 1, font type 1, emphasized and
    // italic, without underline.
    font.SetJustification(data[1] & 0x03, nullptr);
    font.SetCharFontType((data[1] >> 2) & 0x03, nullptr);
    font.SetEmphasized(data[1] & 0x10);
    font.SetItalic(data[1] & 0x20);
    font.SetUnderline(data[1] & 0x40);
    if (data[2] & 0x80) font.SetEncodingCharSet(data[3], nullptr);
    else font.SetInternationalCharSet(data[2] & 0x07, nullptr);
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

    for (int intl = 0; intl <= 5; ++intl) {
        const auto bytes = TextIntChars::GetTextBytes(text, PrnCodePageTypes(), PrnCodePageCommands(), intl);
        // The limit grows with the input: 10 bytes of text may become at most 73.
        if (bytes.size() > 7 * text.size() + 3) std::abort();
    }
    TextIntChars::GetTextBytes(text, static_cast<std::uint32_t>(data[3]));
    const auto units = TextIntChars::UTF8toUnicode(text);
    // The size counts bytes, two per UTF-16 unit. A four-byte character becomes a surrogate pair,
    // 4 bytes against a limit of 8.
    if (units.size() % 2 != 0 || units.size() > 2 * text.size()) std::abort();
    const auto block = Text::CreateTextCommands(font, data[2], data[3] == 0xFF ? -1 : data[3]);
    if (block.size() != 13 && block.size() != 17) std::abort();

    // The port is shared with the printer so that its written count can be read after printing.
    auto port = std::make_shared<SinkPort>();
    auto printer = PrnSvNx3iOS::initWithComm(port);
    SelvoranLibError err;
    printer->PrintTextLF(text, font, &err);
    // Code 2 is the one error allowed after bytes have gone out.
    if (err.isSet() && port->written != 0 && err.code != 2) std::abort();
    if (TextIntChars::ContainsCommandCharacters(text) && port->written != 0) std::abort();
    return 0;
}
