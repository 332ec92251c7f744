/*
 * Keeps one fixed table that ties each error case to its numeric code and message, and answers
 * lookups in it. Value, Code and Message find their row through the shared entry search, which
 * falls back to the unknown error, while fromRawValue searches by ordinal and reports a miss as no
 * value. The table is built on first use and never changes afterwards, so references into it stay
 * valid until static objects are destroyed at program end.
 */
#include "Sources/Common/PluginErrors.h"

#include <array>

namespace {

// One row of the table; error is the search key, and message is stored as a std::string so that
// Message can return a reference to it.
struct ErrorEntry {
    PluginErrors error;
    int code;
    std::string message;
};

// Ordinal order; the codes do not follow the ordinals.
const std::array<ErrorEntry, 38>& errorTable() {
    // The array size is part of the type, so a new case means raising 38 here and in the return
    // type. Rows up to position 18 sit at their ordinal, but the ordinals then jump to 30, so
    // position 19 holds kPrinterCutterError. The fallback in entry relies on kUnknownError staying
    // at position 6.
    static const std::array<ErrorEntry, 38> table{{
        {PluginErrors::kNoError, 0, "0"},
        {PluginErrors::kNotImplemented, -4, "Not implemented"},
        {PluginErrors::kWrongParameters, -50, "Plug-in got wrong parameters"},
        {PluginErrors::kDeviceNotConnected, -51, "Device is not connected"},
        {PluginErrors::kDeviceAlreadyConnected, -52, "Device is already connected"},
        {PluginErrors::kDeviceNotSupported, -53, "Device is not supported"},
        {PluginErrors::kUnknownError, -80, "Unknown error"},
        {PluginErrors::kTimeOutError, -54, "Operation timeout"},
        {PluginErrors::kInvalidDeviceType, -55, "Invalid device type"},
        {PluginErrors::kInvalidDeviceName, -56, "Invalid device name"},
        {PluginErrors::kInvalidReadMode, -57, "Device does not support \"<readMode>\" read mode"},
        {PluginErrors::kInvalidReadType, -58, "Device does not support \"<readType>\" read mode type"},
        {PluginErrors::kInvalidPrintMode, -59, "Device does not support \"<printMode>\" print mode"},
        {PluginErrors::kCountGetFirmwareVersion, -60, "Could not get firmware version"},
        {PluginErrors::kCountGetSoftwareVersion, -61, "Could not get software version"},
        {PluginErrors::kSendRawDataFailed, -10, "Could not send data to the device"},
        {PluginErrors::kScaleNotConfigured, -11, "Scale is not configured"},
        {PluginErrors::kScaleInvalidRegex, -12, "Provided pattern is not regex"},
        {PluginErrors::kScaleIsInConfigMode, -13, "Scale is in configuration mode"},
        {PluginErrors::kPrinterCutterError, -20, "CUTTER ERROR"},
        {PluginErrors::kPrinterEEPromError, -21, "EEPROM ERROR"},
        {PluginErrors::kPrinterFFPressedError, -22, "FFPRESSED"},
        {PluginErrors::kPrinterOverVoltageError, -23, "OVERVOLTAGE"},
        {PluginErrors::kPrinterLFPressedError, -24, "LFPRESSED"},
        {PluginErrors::kPrinterHeadUpError, -26, "HEAD UP"},
        {PluginErrors::kPrinterCoverOpenError, -27, "COVER OPEN"},
        {PluginErrors::kPrinterNoPaperError, -28, "NO PAPER"},
        {PluginErrors::kPrinterOverTempError, -29, "OVERTEMPERATURE"},
        {PluginErrors::kPrinterPaperJamError, -30, "PAPER JAM"},
        {PluginErrors::kPrinterRoolingError, -31, "PAPER ROLLING"},
        {PluginErrors::kPrinterRamError, -32, "RAM ERROR"},
        {PluginErrors::kPrinterSppolingError, -33, "SPOOLING"},
        {PluginErrors::kPrinterTicketOutError, -34, "TICKET OUT"},
        {PluginErrors::kPrinterNearEndError, -25, "NEAR PAPER END"},
        {PluginErrors::kPrinterEncodingError, -35, "Text contains characters outside Extended ASCII character set"},
        {PluginErrors::kPrinterPrintFailed, -36, "Printer error"},
        {PluginErrors::kPrinterError, -37, "Printer status error"},
        {PluginErrors::kVardaOmniraError, -40, "Varda Omnira Error"},
    }};
    return table;
}

// Compares enumerators instead of indexing by ordinal, because the gap from 19 to 29 makes
// position and ordinal differ for the printer cases.
const ErrorEntry& entry(PluginErrors e) {
    for (const ErrorEntry& candidate : errorTable())
        if (candidate.error == e) return candidate;
    // Every enumerator has a row; a value cast from outside the enumeration
    // reads as the unknown error.
    return errorTable()[6];
}

}  // namespace

namespace PluginErrorsTable {

// Copies the message into the Result, so the caller owns its text; kWrongParameters, for instance,
// gives code -50.
Result Value(PluginErrors e) {
    const ErrorEntry& row = entry(e);
    return Result{row.code, row.message};
}

int Code(PluginErrors e) { return entry(e).code; }

const std::string& Message(PluginErrors e) { return entry(e).message; }

// The ordinal, not the code: kTimeOutError gives 7 here and -54 from Code.
int rawValue(PluginErrors e) { return static_cast<int>(e); }

// Takes an ordinal, so 30 gives kPrinterCutterError, while 19, which lies in the gap, and -50,
// which is a code, give no value.
std::optional<PluginErrors> fromRawValue(int raw) {
    for (const ErrorEntry& row : errorTable())
        if (static_cast<int>(row.error) == raw) return row.error;
    return std::nullopt;
}

}  // namespace PluginErrorsTable
