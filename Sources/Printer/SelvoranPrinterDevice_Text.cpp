// Text printing with the device's font, and the font's getters and setters.
#include <cmath>
#include <cstdint>

#include <unicode/utf8.h>

#include "Selvoran/Text/TextIntChars.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Printer/PrinterNumbers.h"
#include "Sources/Printer/SelvoranPrinterDevice.h"

namespace {

using printer_numbers::wholeValue;

int unknownErrorCode() { return PluginErrorsTable::Code(PluginErrors::kUnknownError); }
Result ok() { return PluginErrorsTable::Value(PluginErrors::kNoError); }
// The flags are answered as these capitalised words, not as 1 and 0.
Result flagAnswer(bool on) { return {0, on ? "True" : "False"}; }

// Whether every character of the text is one the printer's code pages can
// take (code points up to 0xFE) and none is a control character the printer
// would read as the start of a command (tab, line feed and carriage return
// are text). Bytes that are not UTF-8 count as outside.
bool printableText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past the whole character, which is why the loop has no step of its own.
        // It sets c to a negative value for malformed bytes.
        U8_NEXT(bytes, i, length, c);
        // The bytes C3 A9 decode to 0xE9 and pass, while the euro sign, 0x20AC, is refused, and so
        // is 0xFF, one above the limit.
        if (c < 0 || c > 0xFE) return false;
    }
    return !TextIntChars::ContainsCommandCharacters(text);
}

Result sizeNotSupported(long long n) {
    std::string message = "Font size: ";
    message.append(std::to_string(n)).append(" is not supported");
    return {unknownErrorCode(), message};
}

}  // namespace

Result SelvoranPrinterDevice::printText(const std::string& text, bool buffer_only) {
    // Checked before the printer is asked, so unprintable text gives the encoding error whatever
    // state the printer is in, and no status is read for it.
    if (!printableText(text)) return PluginErrorsTable::Value(PluginErrors::kPrinterEncodingError);

    if (std::optional<Result> stopped = printGate()) return *stopped;

    // The printer may have gone since the gate. The reference taken here is the one the block
    // uses, so a later drop cannot take the object away during the call.
    std::shared_ptr<SelvoranPrinter> current = printer();
    if (!current) return {unknownErrorCode(), "Printer is not connected"};

    auto failure = onMainThread([self = shared_from_this(), current, text, buffer_only] {
        std::string sent = text;
        // Each carriage return becomes a line feed, one for one: "a\rb" is sent as "a\nb", and
        // "\r\n" turns into two line feeds. Going byte by byte is sound in UTF-8, where no byte of
        // a longer character equals '\r'.
        for (char& c : sent)
            if (c == '\r') c = '\n';
        // The font is copied when the block runs, so a setter call made after that does not alter
        // the text being printed.
        const PrinterFont font = self->_font;
        SelvoranLibError error;
        // The flag picks the library call: PrintText for text that is only to be buffered,
        // PrintTextLF otherwise.
        if (buffer_only) current->PrintText(sent, font, &error);
        else current->PrintTextLF(sent, font, &error);
        return error.isSet() ? std::optional<SelvoranLibError>(error) : std::nullopt;
    });
    // As in handOff, an empty outer value is a wait without an answer and a filled inner one is
    // the library's error.
    if (!failure) return PluginErrorsTable::Value(PluginErrors::kTimeOutError);
    if (*failure) return {unknownErrorCode(), errorText(**failure)};
    return ok();
}

// ---- getters --------------------------------------------------------------------

Result SelvoranPrinterDevice::getFontType() { return {0, _font.GetCharFontType() == 1 ? "narrow" : "wide"}; }

// Width comes first, then height, parted by a carriage return: width 2 and height 3 give "2\r3".
Result SelvoranPrinterDevice::getFontSize() {
    std::string size = std::to_string(_font.GetCharWidth());
    size.append("\r").append(std::to_string(_font.GetCharHeight()));
    return {0, size};
}

Result SelvoranPrinterDevice::getFontWidth() { return {0, std::to_string(_font.GetCharWidth())}; }
Result SelvoranPrinterDevice::getFontHeight() { return {0, std::to_string(_font.GetCharHeight())}; }

// The numbers 0, 1 and 2 are the ones setFontAlignment stores, so the two mappings have to change
// together.
Result SelvoranPrinterDevice::getFontAlignment() {
    switch (_font.GetJustification()) {
    case 0: return {0, "left"};
    case 1: return {0, "center"};
    case 2: return {0, "right"};
    default: return {unknownErrorCode(), "Aligment is not set!"};
    }
}

Result SelvoranPrinterDevice::getFontBold() { return flagAnswer(_font.GetEmphasized()); }
Result SelvoranPrinterDevice::getFontItalic() { return flagAnswer(_font.GetItalic()); }
Result SelvoranPrinterDevice::getFontUnderline() { return flagAnswer(_font.GetUnderline()); }

// ---- setters --------------------------------------------------------------------

Result SelvoranPrinterDevice::setFontType(const std::string& type) {
    // An empty type means "wide". The lowered word is also what the refusal quotes, so "Bold" is
    // reported as "bold".
    const std::string word = type.empty() ? "wide" : lowercasedText(type);
    int value = 0;
    if (word == "wide") value = 0;
    else if (word == "narrow") value = 1;
    else {
        std::string message = "Font type: \"";
        message.append(word).append("\" is not supported");
        return {PluginErrorsTable::Code(PluginErrors::kWrongParameters), message};
    }
    SelvoranLibError error;
    _font.SetCharFontType(value, &error);
    if (error.isSet()) return {unknownErrorCode(), errorText(error)};
    return ok();
}

// The member pointer selects width or height, so both setters share one range and the same
// refusals.
Result SelvoranPrinterDevice::setFontDimension(const Number& value,
                                               void (PrinterFont::*setter)(int, SelvoranLibError*)) {
    const std::optional<long long> n = wholeValue(value);
    if (!n) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    // The range is tested on the long long, before the cast to int. Otherwise 4294967296 could be
    // cut down to 0 and accepted. 0 and 7 are both allowed, and 8 answers "Font size: 8 is not
    // supported".
    if (*n < 0 || *n > 7) return sizeNotSupported(*n);
    SelvoranLibError error;
    (_font.*setter)(static_cast<int>(*n), &error);
    if (error.isSet()) return {unknownErrorCode(), errorText(error)};
    return ok();
}

Result SelvoranPrinterDevice::setFontWidth(const Number& width) {
    return setFontDimension(width, &PrinterFont::SetCharWidth);
}

Result SelvoranPrinterDevice::setFontHeight(const Number& height) {
    return setFontDimension(height, &PrinterFont::SetCharHeight);
}

// One number sets both dimensions, so after a size of 3 getFontSize answers "3\r3". Library errors
// go through plainDescription here, so their text can be empty, unlike in setFontWidth and
// setFontHeight.
Result SelvoranPrinterDevice::setFontSize(const Number& size) {
    const std::optional<long long> n = wholeValue(size);
    if (!n) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    if (*n < 0 || *n > 7) return sizeNotSupported(*n);
    SelvoranLibError error;
    // The height goes first, and a refusal ends the method before the width is touched. The same
    // error object can serve the second call because it is known to be unset by then.
    _font.SetCharHeight(static_cast<int>(*n), &error);
    if (error.isSet()) return {unknownErrorCode(), plainDescription(error)};
    _font.SetCharWidth(static_cast<int>(*n), &error);
    if (error.isSet()) return {unknownErrorCode(), plainDescription(error)};
    return ok();
}

Result SelvoranPrinterDevice::setFontAlignment(const std::string& alignment) {
    const std::string word = lowercasedText(alignment);
    int value = 0;
    if (word == "left") value = 0;
    else if (word == "center") value = 1;
    else if (word == "right") value = 2;
    else {
        std::string message = "Aligment: ";
        message.append(alignment).append(" is not suppoted!");
        // The refusal has the unknown error code, whereas an unknown font type is answered with
        // wrong parameters.
        return {unknownErrorCode(), message};
    }
    SelvoranLibError error;
    _font.SetJustification(value, &error);
    if (error.isSet()) return {unknownErrorCode(), plainDescription(error)};
    return ok();
}

// The three style setters take effect on the stored font alone and need no printer. The library
// offers no error for them here, so they answer success.
Result SelvoranPrinterDevice::setFontBold(bool bold) {
    _font.SetEmphasized(bold);
    return ok();
}

Result SelvoranPrinterDevice::setFontItalic(bool italic) {
    _font.SetItalic(italic);
    return ok();
}

Result SelvoranPrinterDevice::setFontUnderline(bool underline) {
    _font.SetUnderline(underline);
    return ok();
}

Result SelvoranPrinterDevice::setFontReset() {
    // Replacing the whole object puts type, width, height, alignment and the three styles back
    // together, so no field has to be listed here.
    _font = PrinterFont();
    return ok();
}
