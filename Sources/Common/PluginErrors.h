#pragma once
// The system's error table: each case has a code, a fixed message and an
// ordinal (its raw value), which is not the code.
#include <optional>
#include <string>

#include "Sources/Common/Result.h"

enum class PluginErrors : int {
    kNoError = 0,
    kNotImplemented = 1,
    kWrongParameters = 2,
    kDeviceNotConnected = 3,
    kDeviceAlreadyConnected = 4,
    kDeviceNotSupported = 5,
    kUnknownError = 6,
    kTimeOutError = 7,
    kInvalidDeviceType = 8,
    kInvalidDeviceName = 9,
    kInvalidReadMode = 10,
    kInvalidReadType = 11,
    kInvalidPrintMode = 12,
    kCountGetFirmwareVersion = 13,
    kCountGetSoftwareVersion = 14,
    kSendRawDataFailed = 15,
    kScaleNotConfigured = 16,
    kScaleInvalidRegex = 17,
    kScaleIsInConfigMode = 18,
    kPrinterCutterError = 30,
    kPrinterEEPromError = 31,
    kPrinterFFPressedError = 32,
    kPrinterOverVoltageError = 33,
    kPrinterLFPressedError = 34,
    kPrinterHeadUpError = 35,
    kPrinterCoverOpenError = 36,
    kPrinterNoPaperError = 37,
    kPrinterOverTempError = 38,
    kPrinterPaperJamError = 39,
    kPrinterRoolingError = 40,
    kPrinterRamError = 41,
    kPrinterSppolingError = 42,
    kPrinterTicketOutError = 43,
    kPrinterNearEndError = 44,
    kPrinterEncodingError = 45,
    kPrinterPrintFailed = 46,
    kPrinterError = 47,
    kVardaOmniraError = 48,
};

namespace PluginErrorsTable {
// The case's (code, message) pair.
Result Value(PluginErrors e);
int Code(PluginErrors e);
const std::string& Message(PluginErrors e);
int rawValue(PluginErrors e);
// The case whose ordinal is raw, or none.
std::optional<PluginErrors> fromRawValue(int raw);
}  // namespace PluginErrorsTable
