#pragma once
// Shared routines of the sled library: error objects, barcode type
// conversion and delivery, the duplicate filter, and the stripe routines.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "Tavrix/Library/comm/TavrixDelegate.h"
#include "Tavrix/Library/misc/LibError.h"

class TVUNIGlobals {
public:
    // An error object in the library's domain, its text made from a
    // printf-style format. (The library's log is empty, so nothing is written.)
    static LibError makeError(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An error object with the table text of `code`.
    static LibError emsrError(int code);

    // Calls `send` once for each delegate, in the order of the delegate list;
    // the list owner contains exceptions per delegate.
    using DelegateFanOut = std::function<void(const std::function<void(TavrixDelegate&)>& send)>;

    // Delivers one barcode event: `barcode` is the engine's type byte (or a
    // "]xy" symbology identifier) followed by the barcode bytes.
    static void notifyBarcode(const DelegateFanOut& delegates, std::span<const std::uint8_t> barcode,
                              int barTypeMode, int barScanMode, int barcodeEngine);
    // Empties the duplicate filter.
    static void filterBarcodeReset();

    // Type conversions; -1 when the code has no type.
    static int isoBarType2Normal(const std::string& identifier, const std::optional<std::string>& barcode);
    static int opticonBarType2Extended(int code);
    static int motorolaBarType2Extended(int code);
    // The name of a type number; "Unknown" for numbers without one.
    static std::string barcodeType2Text(int type, int barcodeTypeMode);

    // CRC-16 with the polynomial 0x1021, most significant bit first, no final
    // XOR, from the given initial value; 0 for empty data.
    static std::uint16_t crc16ccit(std::span<const std::uint8_t> data, std::uint16_t crc);

    // Track texts of a plain-track event under "track1", "track2", "track3" or
    // "trackJIS". None while the stripe layer is not available.
    static std::optional<std::map<std::string, std::string>> msExtractTracks(
        std::span<const std::uint8_t> data, bool reverse);
};

// Bytes read as ASCII text; none when a byte is outside 7-bit ASCII.
std::optional<std::string> tvAsciiText(std::span<const std::uint8_t> bytes);
