// Image printing and the image settings.
#include <cstdio>

#include "Platform/UIKit/UIImage.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Printer/PrinterNumbers.h"
#include "Sources/Printer/SelvoranPrinterDevice.h"

namespace {

using printer_numbers::libraryInt;
using printer_numbers::wholeValue;

int unknownErrorCode() { return PluginErrorsTable::Code(PluginErrors::kUnknownError); }
Result ok() { return PluginErrorsTable::Value(PluginErrors::kNoError); }

}  // namespace

Result SelvoranPrinterDevice::printImage(const ImagePtr& image) {
    if (std::optional<Result> stopped = printGate()) return *stopped;
    // This reference keeps the printer object alive for the width reads below, even if a drop
    // makes the device let go of it meanwhile.
    std::shared_ptr<SelvoranPrinter> current = printer();
    if (!current) return {unknownErrorCode(), "Printer is not connected"};
    // Has to come before the trace, which already reads the image's width.
    if (!image) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    // A trace of the sizes on standard error, with the other diagnostics:
    // standard output carries the host's results.
    std::fprintf(stderr, "Orvitane: image width %d\nOrvitane: page width %d\n", image->width(),
                 current->GetPageWidth());
    // The width matters only when nothing scales the picture. On a page 600 wide, an unscaled
    // image of 600 is handed on and one of 601 is refused; with either scaling mode both go to the
    // library.
    if (_image_scaling == IMAGE_SCALE_NONE && image->width() > current->GetPageWidth())
        return {unknownErrorCode(), "Image is too large, please use smaller image or different imageScaling"};
    // The block shares ownership of the image and the device, so both last until it has run. The
    // alignment, scaling and width are read at that moment.
    return handOff([self = shared_from_this(), image](SelvoranPrinter& p, SelvoranLibError* error) {
        p.PrintImage(image, self->_image_alignment, self->_image_scaling, libraryInt(self->_image_width), error);
    });
}

Result SelvoranPrinterDevice::getImageAlignment() {
    return printer_numbers::alignmentAnswer(_image_alignment, "Aligment is not set!");
}

// The answers are in mixed case, while setImageScaling compares lowered words, so "scaleToFit" can
// be passed back to the setter as it is.
Result SelvoranPrinterDevice::getImageScaling() {
    switch (_image_scaling) {
    case IMAGE_SCALE_NONE: return {0, "none"};
    case IMAGE_SCALE_TO_FIT: return {0, "scaleToFit"};
    case IMAGE_SCALE_TO_WIDTH: return {0, "scaleToWidth"};
    default: return {unknownErrorCode(), "Scaling is not set!"};
    }
}

Result SelvoranPrinterDevice::getImageWidth() { return {0, std::to_string(_image_width)}; }

Result SelvoranPrinterDevice::setImageScaling(const std::string& scaling) {
    const std::string word = lowercasedText(scaling);
    if (word == "none") _image_scaling = IMAGE_SCALE_NONE;
    else if (word == "scaletofit") _image_scaling = IMAGE_SCALE_TO_FIT;
    else if (word == "scaletowidth") _image_scaling = IMAGE_SCALE_TO_WIDTH;
    else return printer_numbers::unsupportedWord("Scaling: ", scaling);
    return ok();
}

// Shared by the image width and the 2D barcode width. The number is checked first, then the
// connection, then the page, and the field is written only when all three pass, so a refusal keeps
// the old width.
Result SelvoranPrinterDevice::setWidthWithinPage(const Number& width, long long& field, const char* tooWide) {
    const std::optional<long long> n = wholeValue(width);
    if (!n) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    std::shared_ptr<SelvoranPrinter> current = printer();
    if (!current) return {unknownErrorCode(), "Printer is not connected"};
    // The comparison uses the full long long value, before any narrowing, so a huge number cannot
    // wrap round into the page. A width equal to the page's is accepted.
    if (*n > current->GetPageWidth()) return {unknownErrorCode(), tooWide};
    field = *n;
    return ok();
}

Result SelvoranPrinterDevice::setImageWidth(const Number& width) {
    return setWidthWithinPage(width, _image_width, "Provided width is bigger than printers page width");
}

// Used for images and barcodes alike. Case is ignored, but the rest must match exactly: "Left" is
// found, while "left " with a trailing space gives nothing and the caller words the refusal.
std::optional<int> printer_numbers::alignmentWord(const std::string& word) {
    const std::string lowered = lowercasedText(word);
    if (lowered == "left") return IMAGE_ALIGN_TO_LEFT;
    if (lowered == "center") return IMAGE_ALIGN_TO_CENTER;
    if (lowered == "right") return IMAGE_ALIGN_TO_RIGHT;
    return std::nullopt;
}

Result SelvoranPrinterDevice::setImageAlignment(const std::string& alignment) {
    const std::optional<int> value = printer_numbers::alignmentWord(alignment);
    if (!value) return printer_numbers::unsupportedWord("Aligment: ", alignment);
    _image_alignment = *value;
    return ok();
}

// Repeats the member initialisers in the class, so a new default has to be entered in both places.
// The width of 100 is not compared with the page, which lets the reset work without a printer.
Result SelvoranPrinterDevice::setImageSettingsReset() {
    _image_scaling = IMAGE_SCALE_NONE;
    _image_alignment = IMAGE_ALIGN_TO_CENTER;
    _image_width = 100;
    return ok();
}
