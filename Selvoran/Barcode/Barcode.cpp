/*
 * Turns a run of bytes into a packed row of bars plus the text to print beside it.
 * GetBarcodeDotLine resets the shared symbol, picks the encoder from a table, loads the working
 * text and lets the encoder place its bars; AdjustBarcode then cuts the fixed row down to its used
 * bytes. Encoders leave their readable text in the symbol, so it is collected only after encoding.
 */
#include "Selvoran/Barcode/Barcode.h"

#include <algorithm>

#include "Selvoran/Log/LibLog.h"

namespace {

struct Symbology {
    BarcodeType type;
    bool (*encode)(BarcodeSymbol&);
    const char* log;
};
constexpr Symbology kSymbologies[] = {
    {BARCODE_CODABAR, barcode1d::codabar, "Barcode CODABAR"},
    {BARCODE_UPCA, barcode1d::upca, "Barcode UPCA"},
    {BARCODE_UPCE, barcode1d::upce, "Barcode UPCE"},
    {BARCODE_EAN13, barcode1d::ean13, "Barcode EAN13"},
    {BARCODE_EAN8, barcode1d::ean8, "Barcode EAN8"},
    {BARCODE_CODE39, barcode1d::code39, "Barcode CODE39"},
    {BARCODE_ITF, barcode1d::itf, "Barcode ITF"},
    {BARCODE_CODE93, barcode1d::code93, "Barcode CODE93"},
    {BARCODE_CODE128, barcode1d::code128, "Barcode CODE128"},
    {BARCODE_CODE32, barcode1d::code32, "Barcode CODE32"},
};

}  // namespace

Barcode::Barcode() = default;

std::optional<std::vector<std::uint8_t>> Barcode::AdjustBarcode(SelvoranLibError* error) {
    // Checked first because lastBar stops at the row's end, so a cut-off symbol would otherwise
    // look complete.
    if (symbol_.overflow()) {
        SelvoranError::Create(error, kErrorParameter, "%s", kWidthOverflow);
        return std::nullopt;
    }
    // The row ends with the last 16-dot word that holds a bar; a last byte
    // of spaces is dropped.
    const int last = symbol_.lastBar < 0 ? -1 : symbol_.lastBar / 8;
    // A row without bars has lastBar -1; a row whose first dot is white is refused as well.
    if (last < 0 || !(symbol_.row[0] & 0x80)) {
        SelvoranError::Create(error, kErrorParameter, "%s", kCreationError);
        return std::nullopt;
    }
    // With the last bar at dot 100, last is 12, which rounds up to 14 bytes; byte 13 is blank, so
    // 13 are returned. With it at dot 94, all 12 bytes stay.
    std::size_t bytes = static_cast<std::size_t>(last / 2 + 1) * 2;
    if (symbol_.row[bytes - 1] == 0) --bytes;
    return std::vector<std::uint8_t>(symbol_.row, symbol_.row + bytes);
}

std::optional<std::vector<std::uint8_t>> Barcode::GetBarcodeDotLine(std::span<const std::uint8_t> data,
                                                                    BarcodeType type, std::string* hri, int barWidth,
                                                                    SelvoranLibError* error) {
    SelvoranError::Init(error);
    if (hri) hri->clear();
    // Relies on lastBar from the previous encoding to know how much of the row to wipe, and leaves
    // barWidth alone, so that is set on each call.
    symbol_.clear();
    symbol_.barWidth = barWidth;

    const auto* symbology = std::find_if(std::begin(kSymbologies), std::end(kSymbologies),
                                         [&](const Symbology& s) { return s.type == type; });
    if (symbology == std::end(kSymbologies)) {
        LibLog::LogError(__func__, "Barcode Type %d not Found", type);
        SelvoranError::Create(error, kErrorParameter, "%s", kTypeNotFound);
        return std::nullopt;
    }
    LibLog::LogInfo(__func__, "%s", symbology->log);
    // run() places nothing for a width of zero or less.
    if (barWidth < 1) {
        SelvoranError::Create(error, kErrorParameter, "Barcode bar width out of range");
        return std::nullopt;
    }

    // The data and, for Code 128, its end marker must fit the working text.
    const bool is128 = type == BARCODE_CODE128;
    const std::size_t room = is128 ? kTextSize - 1 : kTextSize;
    bool ok = data.size() <= room;
    // Keeping bytes below 0x80 means the data can never contain the end marker 0xFF or the
    // readable-text marker 0xFE.
    if (ok && is128) ok = std::none_of(data.begin(), data.end(), [](std::uint8_t b) { return b >= 0x80; });
    if (ok) {
        std::copy(data.begin(), data.end(), symbol_.text);
        if (is128) {
            symbol_.text[data.size()] = BarcodeSymbol::kEnd128;
        } else {
            // A 0 byte ends the text: nothing after it may reappear once an
            // encoder writes a check digit over it.
            const int n = symbol_.textLength();
            std::fill(symbol_.text + n, symbol_.text + kTextSize, std::uint8_t(0));
        }
        ok = symbology->encode(symbol_);
    }
    if (!ok) {
        LibLog::LogError(__func__, "Barcode Generation Error %d", kErrorData);
        SelvoranError::Create(error, kErrorData, "%s", kDataNotSupported);
        return std::nullopt;
    }

    // hri was emptied at the start and is filled only past this point, so a failure here leaves it
    // empty.
    auto row = AdjustBarcode(error);
    if (!row) return std::nullopt;

    const bool own = symbol_.hriLength >= 0;
    const std::uint8_t* text = own ? symbol_.hri : symbol_.text;
    // A working text of 50 bytes has no terminating 0, so the limit is what ends the loop.
    const int limit = own ? symbol_.hriLength : kTextSize;
    std::string readable;
    readable.reserve(static_cast<std::size_t>(limit));
    for (int i = 0; i < limit && text[i] != 0 && text[i] != BarcodeSymbol::kEnd128; ++i) {
        if (text[i] == BarcodeSymbol::kMarker) readable.append("\xEF\xBF\xBD");
        else readable.push_back(static_cast<char>(text[i]));
    }
    LibLog::LogInfo(__func__, "Barcode HRI %s", readable.c_str());
    if (hri) *hri = std::move(readable);
    return row;
}
