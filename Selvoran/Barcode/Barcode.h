#pragma once
// One-dimensional barcodes drawn by the library itself rather than by the
// printer's own barcode commands: the data bytes and a symbology become one
// row of bars, packed one bit per dot (most significant bit of byte 0 is the
// leftmost dot), and the human-readable text (HRI) printed beside it.
//
// Ten symbologies, one file each over the shared symbol state
// (BarcodeSymbol.h): UPC-A, UPC-E, EAN-13, EAN-8, Code 39, Interleaved 2 of
// 5, Codabar, Code 93, Code 128 and Code 32. The library's choices:
// - UPC/EAN and Code 32 take the number with or without its check digit; a
//   given check digit must be the right one.
// - UPC-E takes the UPC-A number; the digits its compression drops must be
//   zeros.
// - Code 39 gets its "*" start and stop added when missing; anything after
//   an inner "*" is dropped; it needs at least one character.
// - ITF puts its check digit in front of an odd count of digits; it needs at
//   least one digit, and so does Code 93 a byte.
// - Codabar prints the text as given, which starts and ends with one of A-D.
// - Code 128 data comes already split into code sets: "{" and a letter
//   select a set (A, B, C), a function (1 to 4) or a shift (S); see
//   GetBarcodeDotLine.
// - No quiet zone is added; the row starts with its first bar.
//
// One encoding at a time; make a new object per print. The buffers are fixed
// (a 50-byte working text and a 4080-dot bar row): an encoding allocates
// nothing but its results.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Selvoran/Barcode/BarcodeSymbol.h"
#include "Selvoran/Barcode/BarcodeTypes.h"
#include "Selvoran/Graphics/ImageTypes.h"
#include "Selvoran/Other/SelvoranError.h"

class Barcode {
public:
    static constexpr int kTextSize = BarcodeSymbol::kTextSize;

    // Error codes and descriptions of the encoders.
    static constexpr int kErrorParameter = 2;
    static constexpr int kErrorData = 10;
    static constexpr const char* kTypeNotFound = "Barcode Type not Found";
    static constexpr const char* kDataNotSupported = "Barcode data not supported by this Barcode Type";
    static constexpr const char* kCreationError = "Barcode Creation Error";
    static constexpr const char* kWidthOverflow = "Barcode Width overflow Printer Width";

    Barcode();

    // The bar row of `data` in symbology `type`, `barWidth` dots per module,
    // or none on error (code 2 for an unknown type, a bar width below 1 or a
    // symbol wider than 4080 dots, code 10 for data the symbology does not
    // take). On success `hri`, when
    // given, receives the human-readable text; on error it is emptied.
    //
    // A 0 byte ends the data for every symbology but Code 128. Code 128 data
    // must start with "{A", "{B" or "{C"; a "{" pair changes the set or
    // gives FNC1-4 or SHIFT, other bytes are characters of the current set
    // (in set C one byte 0-99 is a digit pair). A pair or byte the current
    // set cannot encode, and data without a character, are refused.
    //
    // Marker bytes of the working text (0xFE, for characters that have no
    // readable form) come out as U+FFFD in `hri`.
    std::optional<std::vector<std::uint8_t>> GetBarcodeDotLine(std::span<const std::uint8_t> data, BarcodeType type,
                                                               std::string* hri, int barWidth, SelvoranLibError* error);

    // The readable line for a barcode row `width` dots wide with bars
    // `height` dots high: the text with a blank on each side, black on white,
    // centred, in the largest size (up to 199 points) whose line fits two
    // thirds of the width and a third of the height; the picture is `width`
    // dots wide and one line high. Nothing when even 1 point does not fit or
    // no picture can be made.
    static std::shared_ptr<UIKit::UIImage> GetHRIImage(const std::string& hri, int width, int height);

private:
    std::optional<std::vector<std::uint8_t>> AdjustBarcode(SelvoranLibError* error);

    BarcodeSymbol symbol_;
};
