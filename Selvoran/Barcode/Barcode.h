#pragma once
// One-dimensional barcodes drawn by the library itself rather than by the
// printer's own barcode commands: the data bytes and a symbology become one
// row of bars, packed one bit per dot (most significant bit of byte 0 is the
// leftmost dot), and the human-readable text (HRI) printed beside it.
//
// Ten symbologies: UPC-A, UPC-E, EAN-13, EAN-8, Code 39, Interleaved 2 of 5,
// Codabar, Code 93, Code 128 and Code 32. The library's own choices:
// - UPC/EAN take the number with or without its check digit; a given check
//   digit is printed as it is.
// - Code 39 gets its "*" start and stop added when missing; anything after
//   an inner "*" is dropped.
// - ITF puts its check digit in front of an odd count of digits.
// - Codabar prints the text as given, start and stop characters included or
//   not.
// - Code 128 data comes already split into code sets: "{" and a letter
//   select a set (A, B, C), a function (1 to 4) or a shift (S); see
//   GetBarcodeDotLine.
// - No quiet zone is added; the row starts with its first bar.
//
// One encoding at a time; make a new object per print. The buffers are fixed
// (a 50-byte working text and a 4080-bit bar register): an encoding
// allocates nothing but its results.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Selvoran/Barcode/BarcodeTypes.h"
#include "Selvoran/Graphics/ImageTypes.h"
#include "Selvoran/Other/SelvoranError.h"

class Barcode {
public:
    static constexpr int kTextSize = 50;               // barbuf
    static constexpr int kRowWords = 255;              // rowbar
    static constexpr int kRowBits = kRowWords * 16;    // 4080

    // Error codes and descriptions of the encoders.
    static constexpr int kErrorParameter = 2;
    static constexpr int kErrorData = 10;
    static constexpr const char* kTypeNotFound = "Barcode Type not Found";
    static constexpr const char* kDataNotSupported = "Barcode data not supported by this Barcode Type";
    static constexpr const char* kCreationError = "Barcode Creation Error";

    Barcode();

    // The bar row of `data` in symbology `type`, `barWidth` dots per module,
    // or none on error (code 2 for an unknown type or a symbol without bars,
    // code 10 for data the symbology does not take). On success `hri`, when
    // given, receives the human-readable text; on error it is emptied.
    //
    // A 0 byte ends the data for every symbology but Code 128. Code 128 data
    // must start with "{A", "{B" or "{C"; a "{" pair changes the set or
    // gives FNC1-4 or SHIFT, other bytes are characters of the current set
    // (in set C one byte 0-99 is a digit pair). A pair or byte the current
    // set cannot encode is left out of the symbol.
    //
    // Marker bytes of the working text (0xFE, for characters that have no
    // readable form) come out as U+FFFD in `hri`.
    std::optional<std::vector<std::uint8_t>> GetBarcodeDotLine(std::span<const std::uint8_t> data, BarcodeType type,
                                                               std::string* hri, int barWidth,
                                                               SelvoranLibError* error);

    // The readable line for a barcode row `width` dots wide with bars
    // `height` dots high: the text with a blank on each side, black on white,
    // centred, in the largest size (up to 199 points) whose line fits two
    // thirds of the width and a third of the height; the picture is `width`
    // dots wide and one line high. Nothing when even 1 point does not fit or
    // no picture can be made.
    static std::shared_ptr<UIKit::UIImage> GetHRIImage(const std::string& hri, int width, int height);

private:
    void ClearBarcode();
    // The low `bitCount` bits of `pattern`, most significant first, each
    // shifted in BarWidth times.
    void shiftrowbar(std::uint32_t pattern, int bitCount);
    // Shifts the register `count` places toward word 0, `bit` entering at
    // the end each time (a run of modules × BarWidth dots).
    void shiftRun(bool bit, long long count);
    // Bar-first elements, bit i of `wideMask` (from the top) set for a wide
    // (3-module) element, others narrow (1 module).
    void shiftElements(std::uint32_t wideMask, int elements);

    void CKdigUPC();
    void CKdigEAN(int digits);

    bool GestUPCA(SelvoranLibError* error);
    bool GestUPCE(SelvoranLibError* error);
    bool GestEAN13(SelvoranLibError* error);
    bool GestEAN8(SelvoranLibError* error);
    bool GestCODE39(SelvoranLibError* error);
    bool GestITF(SelvoranLibError* error);
    bool GestCODABAR(SelvoranLibError* error);
    bool GestCODE93(SelvoranLibError* error);
    bool GestCODE128(SelvoranLibError* error);
    bool GestCODE32(SelvoranLibError* error);

    std::optional<std::vector<std::uint8_t>> AdjustBarcode(SelvoranLibError* error);

    // Helpers over the working text.
    int textLength() const;  // bytes before the first 0, at most kTextSize
    bool allDigits(int from, int to) const;
    void encodeCode39Text(int length);  // "*...*" in barbuf, already checked
    void shiftEAN(int digit, int set);  // set 0 A, 1 B, 2 C
    static bool dataError(SelvoranLibError* error);

    int BarWidth = 0;
    std::uint8_t barbuf[kTextSize];
    std::uint16_t rowbar[kRowWords];
    // The readable text of Code 128, which grows past the working text when
    // set C pairs are written out as digits; used when hriLength >= 0.
    std::uint8_t hribuf[3 * kTextSize];
    int hriLength = -1;
};
