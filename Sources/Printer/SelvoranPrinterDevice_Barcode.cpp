// Barcode printing by type word and the barcode settings.
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "Sources/Common/PluginErrors.h"
#include "Sources/Printer/Code128Data.h"
#include "Sources/Printer/PrinterNumbers.h"
#include "Sources/Printer/SelvoranPrinterDevice.h"

namespace {

using printer_numbers::libraryInt;
using printer_numbers::wholeValue;

int unknownErrorCode() { return PluginErrorsTable::Code(PluginErrors::kUnknownError); }
Result ok() { return PluginErrorsTable::Value(PluginErrors::kNoError); }

const char* const kDataNotSupported = "Barcode data not supported by this Barcode Type";
const char* const kNotConnected = "Printer is not connected";

// The route decides which print method printCode calls. OneD and TwoD hand the text itself to the
// library after a length check, while Code128 first builds the symbol's data on this side.
enum class Path { OneD, Code128, TwoD };

// The type words, their library codes, paths and the most characters the
// device hands on (0: the Code 128 path counts its encoded bytes).
struct TypeWord {
    const char* word;
    int code;
    Path path;
    long limit;
};
// The words must be in lower case, because printCode compares them with a lowered copy of the
// caller's word. The codes must differ between the 1D and the 2D rows too, since limitOf searches
// by code alone and takes the first match.
constexpr TypeWord kTypeWords[] = {
    {"codabar", BARCODE_CODABAR, Path::OneD, 500},
    {"upca", BARCODE_UPCA, Path::OneD, 500},
    {"upce", BARCODE_UPCE, Path::OneD, 500},
    {"ean13", BARCODE_EAN13, Path::OneD, 500},
    {"ean8", BARCODE_EAN8, Path::OneD, 500},
    {"code39", BARCODE_CODE39, Path::OneD, 500},
    {"itf", BARCODE_ITF, Path::OneD, 500},
    {"code93", BARCODE_CODE93, Path::OneD, 500},
    {"code128", BARCODE_CODE128, Path::Code128, 0},
    {"code32", BARCODE_CODE32, Path::OneD, 500},
    {"datamatrix", BARCODE_2D_DATAMATRIX, Path::TwoD, 2335},
    {"pdf417", BARCODE_2D_PDF417, Path::TwoD, 2710},
    {"micropdf417", BARCODE_2D_MICROPDF417, Path::TwoD, 366},
    {"aztec", BARCODE_2D_AZTEC, Path::TwoD, 3832},
    {"qrcode", BARCODE_2D_QRCODE, Path::TwoD, 7089},
    {"microqrcode", BARCODE_2D_MICROQRCODE, Path::TwoD, 35},
};

// Answers -1 for a code that is not in the table. print2DBarcode reads a negative limit as "no
// limit", but printEasy1dCode would refuse every text with it, even an empty one, as 0 is greater
// than -1.
long limitOf(int code) {
    for (const TypeWord& t : kTypeWords)
        if (t.code == code) return t.limit;
    return -1;
}

// User-perceived characters (extended grapheme clusters) of a UTF-8 text,
// counting no further than `stop`.
long graphemes(const std::string& text, long stop) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the code points are counted instead. That count is never lower than
    // the count of clusters, so the limit can only get stricter: an "e" followed by a combining
    // accent counts as 2 here and as 1 below.
    if (U_FAILURE(status) || !it) return unicode.countChar32();
    it->setText(unicode);
    long count = 0;
    // Counting ends at stop + 1, which is enough for the callers to see that a text is too long
    // without walking through the rest of it. With a stop of 35, a text of 35 clusters gives 35
    // and one of 5000 gives 36. An empty text gives 0.
    for (it->first(); it->next() != icu::BreakIterator::DONE && count <= stop;) ++count;
    return count;
}

}  // namespace

Result SelvoranPrinterDevice::printCode(const std::string& code, const std::string& code_type) {
    // The status comes before the type word is looked at, so a printer that cannot print answers
    // with its status even when the word is unknown as well.
    if (std::optional<Result> stopped = printGate()) return *stopped;
    const std::string word = lowercasedText(code_type);
    for (const TypeWord& t : kTypeWords) {
        if (word != t.word) continue;
        switch (t.path) {
        case Path::OneD: return printEasy1dCode(code, t.code);
        case Path::Code128: return print128Barcode(code, t.code);
        case Path::TwoD: return print2DBarcode(code, t.code);
        }
    }
    // Reached when no row matches. The message carries the word as the caller wrote it, not the
    // lowered copy.
    std::string message = "Unsupported barcode type: ";
    message.append(code_type).append("!");
    return {unknownErrorCode(), message};
}

Result SelvoranPrinterDevice::printEasy1dCode(const std::string& text, BarcodeType type) {
    const long limit = limitOf(type);
    // The limit itself is still allowed: 500 clusters pass and 501 are refused. A text that is too
    // long is reported before a missing printer.
    if (graphemes(text, limit) > limit) return {unknownErrorCode(), kDataNotSupported};
    // The printer is looked up again because the accessory can drop after printGate has answered.
    if (!printer()) return {PluginErrorsTable::Code(PluginErrors::kDeviceNotConnected), kNotConnected};
    // The block holds the device and its own copy of the text, so both outlive this call if the
    // wait ends early. The barcode settings are read when the block runs, not when it is queued.
    return handOff([self = shared_from_this(), text, type](SelvoranPrinter& p, SelvoranLibError* error) {
        p.PrintBarcodeText(text, type, self->_barcode_hri, self->_barcode_alignment,
                           libraryInt(self->_barcode_1d_width), libraryInt(self->_barcode_height), error);
    });
}

// Differs from the 1D path in its settings: only the alignment and the 2D width go to the library,
// so the text position, the 1D width and the height have no effect on these symbols.
Result SelvoranPrinterDevice::print2DBarcode(const std::string& code, Barcode2DType code_type) {
    const long limit = limitOf(code_type);
    if (limit >= 0 && graphemes(code, limit) > limit) return {unknownErrorCode(), kDataNotSupported};
    // The answer has the unknown error code, while the 1D and Code 128 paths use
    // kDeviceNotConnected with the same text. A caller that tells the cases apart by code has to
    // expect both.
    if (!printer()) return {unknownErrorCode(), kNotConnected};
    return handOff([self = shared_from_this(), code, code_type](SelvoranPrinter& p, SelvoranLibError* error) {
        p.PrintBarcode2DText(code, code_type, self->_barcode_alignment, libraryInt(self->_barcode_2d_width), error);
    });
}

Result SelvoranPrinterDevice::print128Barcode(const std::string& text, BarcodeType type) {
    // The symbol is built before the printer is looked up, so text that cannot be encoded is
    // reported first, with the builder's own code and message. No cluster limit applies on this
    // path, which is why its table row holds 0.
    code128::Code128Data built = code128::buildCode128Data(text, _current_code128_set);
    if (built.result.code != 0) return built.result;
    if (!printer()) return {PluginErrorsTable::Code(PluginErrors::kDeviceNotConnected), kNotConnected};
    return handOff(
        [self = shared_from_this(), data = std::move(built.data), type](SelvoranPrinter& p, SelvoranLibError* error) {
            // The library gets the finished bytes through PrintBarcodeData here, not the text as
            // in printEasy1dCode. The settings passed along are the same as for the other 1D
            // types.
            p.PrintBarcodeData(data, type, self->_barcode_hri, self->_barcode_alignment,
                               libraryInt(self->_barcode_1d_width), libraryInt(self->_barcode_height), error);
        });
}

// ---- settings --------------------------------------------------------------------

Result SelvoranPrinterDevice::getBarcode1dWidth() { return {0, std::to_string(_barcode_1d_width)}; }
Result SelvoranPrinterDevice::getBarcode2dWidth() { return {0, std::to_string(_barcode_2d_width)}; }
Result SelvoranPrinterDevice::getBarcodeHeight() { return {0, std::to_string(_barcode_height)}; }

// Answers with the same words that setBarcodeHri accepts, so an answer can be passed back to the
// setter to restore the position.
Result SelvoranPrinterDevice::getBarcodeHri() {
    switch (_barcode_hri) {
    case BARCODE_HRI_NONE: return {0, "none"};
    case BARCODE_HRI_TOP: return {0, "top"};
    case BARCODE_HRI_BOTTOM: return {0, "bottom"};
    case BARCODE_HRI_TOPBOTTOM: return {0, "topbottom"};
    default: return {unknownErrorCode(), "Unknown HRI!"};
    }
}

Result SelvoranPrinterDevice::getBarcodeAlignment() {
    return printer_numbers::alignmentAnswer(_barcode_alignment, "Unknown Alignment!");
}

// The 1D width and the height are stored as given; what cannot print is
// refused when a barcode is printed.
namespace {

// The field changes only after the number has been accepted. A number for which wholeValue gives
// nothing leaves the former setting in place and answers with wrong parameters.
Result storeWhole(const Number& number, long long& field) {
    const std::optional<long long> n = wholeValue(number);
    if (!n) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    field = *n;
    return ok();
}

}  // namespace

Result SelvoranPrinterDevice::setBarcode1dWidth(const Number& width) { return storeWhole(width, _barcode_1d_width); }
Result SelvoranPrinterDevice::setBarcodeHeight(const Number& height) { return storeWhole(height, _barcode_height); }

// Unlike the 1D width and the height, this setting needs an open printer, because the limit is the
// page width that the printer reports.
Result SelvoranPrinterDevice::setBarcode2dWidth(const Number& width) {
    return setWidthWithinPage(width, _barcode_2d_width, "Width is bigger than printer's page width!");
}

Result SelvoranPrinterDevice::setBarcodeHri(const std::string& hri) {
    const std::string word = lowercasedText(hri);
    if (word == "none") _barcode_hri = BARCODE_HRI_NONE;
    else if (word == "top") _barcode_hri = BARCODE_HRI_TOP;
    else if (word == "bottom") _barcode_hri = BARCODE_HRI_BOTTOM;
    else if (word == "topbottom") _barcode_hri = BARCODE_HRI_TOPBOTTOM;
    else return printer_numbers::unsupportedWord("HRI: ", hri);
    return ok();
}

// alignmentWord gives the image alignment constants, and the number goes straight into the barcode
// setting. The two families of constants therefore have to keep the same numbers for left, center
// and right.
Result SelvoranPrinterDevice::setBarcodeAlignment(const std::string& alignment) {
    const std::optional<int> value = printer_numbers::alignmentWord(alignment);
    if (!value) return printer_numbers::unsupportedWord("Alignment: ", alignment);
    _barcode_alignment = *value;
    return ok();
}

// These values repeat the member initialisers in the class and have to change together with them.
// The 2D width is set directly, without the page check, so a reset works with no printer open. The
// Code 128 set is not touched.
Result SelvoranPrinterDevice::setBarcodeSettingsReset() {
    _barcode_alignment = BARCODE_ALIGN_TO_CENTER;
    _barcode_hri = BARCODE_HRI_BOTTOM;
    _barcode_1d_width = 3;
    _barcode_2d_width = 100;
    _barcode_height = 100;
    return ok();
}
