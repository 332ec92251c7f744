#pragma once
// Shared routines of the sled library: error objects, barcode type
// conversion and delivery, the duplicate filter, and the stripe routines.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Tavrix/Library/misc/LibError.h"
#include "Tavrix/Library/misc/TavrixDelegate.h"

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
    static void notifyBarcode(const DelegateFanOut& delegates, std::span<const std::uint8_t> barcode, int barTypeMode,
                              int barScanMode, int barcodeEngine);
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

    // The tracks of plain track data by their markers (0xF1, 0xF2, 0xF3), all
    // of `data` counting: each track starts after the last marker of its own
    // and ends at the next track's marker or the end; a track whose markers
    // stand out of order is empty. Texts are 7-bit ASCII; a track that holds
    // another byte, or has no marker, is absent.
    struct Tracks {
        std::optional<std::string> track1, track2, track3;
    };
    static Tracks msSplitTracks(std::span<const std::uint8_t> data);

    // Track texts of a plain-track event under "track1", "track2", "track3" or
    // "trackJIS" (reverse swaps tracks 1 and 3); without track 1 or 2 markers,
    // the length-prefixed layout of msExtractIDTECH.
    static std::map<std::string, std::string> msExtractTracks(std::span<const std::uint8_t> data, bool reverse);
    // Tracks with their lengths at bytes 3 to 5 (when byte 1 is 1 or 3); each
    // text loses its last character unless that is "?". A track that runs
    // past the data is left out, and so are the ones after it.
    static std::map<std::string, std::string> msExtractIDTECH(std::span<const std::uint8_t> data);

    // The fields of a payment card's track 1 and 2 texts ("accountNumber",
    // "cardholderName", "firstName", "lastName", "expirationYear",
    // "expirationMonth", "serviceCode", "discretionaryData"); none when the
    // tracks are not a payment card's. Fields a track is too short for are
    // left out.
    static std::optional<std::map<std::string, std::string>> msProcessFinancialCard(
        const std::optional<std::string>& track1, const std::optional<std::string>& track2);

    // Plain track data of an encrypted block when it was encrypted with a head's
    // default key: decrypted, it holds a 0 byte at some position i from 21 on
    // followed by the CRC-16 (initial value 0) of bytes 0 to i; the tracks are
    // bytes 20 to i - 1. AES (the key zero-filled to 16 or 32 bytes).
    static std::optional<std::vector<std::uint8_t>> msDecryptDefaultKeyAES(std::span<const std::uint8_t> block,
                                                                           std::span<const std::uint8_t> key);
    // The same for two-key triple DES: a big-endian length L at bytes 8 and 9,
    // the tracks at bytes 10 to L + 9, the CRC-16 (initial value 0xFFFF) of
    // bytes 0 to L + 9 after them.
    static std::optional<std::vector<std::uint8_t>> msDecryptDefaultKeyTripleDES(std::span<const std::uint8_t> block,
                                                                                 std::span<const std::uint8_t> key);
};

// Bytes read as ASCII text; none when a byte is outside 7-bit ASCII.
std::optional<std::string> tvAsciiText(std::span<const std::uint8_t> bytes);
