#pragma once
// The command layer's one object: one entry point per external function,
// each checking its parameters and handing the call to the device manager,
// and the last error.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Common/Value.h"

class Plugin {
public:
    static Plugin& shared();

    Reply getWithParameters(const CommandDict& parameters);
    Reply setWithParameters(const CommandDict& parameters);
    Reply connectWithParameters(const CommandDict& parameters);
    Reply disconnectWithParameters(const CommandDict& parameters);
    Reply readWithParameters(const CommandDict& parameters);
    Reply writeWithParameters(const CommandDict& parameters);
    Reply printTextWithParameters(const CommandDict& parameters);
    Reply printCodeWithParameters(const CommandDict& parameters);
    Reply printImageWithParameters(const CommandDict& parameters);
    Reply sendRawCommandWithParameters(const CommandDict& parameters);
    Reply setScriptEventWithParameters(const CommandDict& parameters);

    CommandDict removeEmptyStringsFromDict(const CommandDict& dict, long required_count) const;
    // An absent message is stored as the empty text.
    void setLastError(long code, const std::optional<std::string>& message);

    long last_error() const;
    std::string last_error_message() const;
    bool inline_documentation() const { return inline_documentation_; }

    // The parameter check: the pass flag and the converted values.
    std::pair<bool, std::vector<ConvertedValue>> checkParameters(const CommandDict& parameters, long expected_count,
                                                                 const std::vector<std::string>& expected_types) const;

private:
    Plugin() = default;

    // Get selectors served by a handler (Plugin_Get.cpp).
    Reply processGetFirmwareVersion(const CommandDict& parameters);
    Reply processGetSoftwareVersion(const CommandDict& parameters);
    Reply processGetStatus(const CommandDict& parameters);
    Reply processGetAvailableDevices(const CommandDict& parameters);
    Reply processGetConnectedDevices(const CommandDict& parameters);
    Reply processGetFontType(const CommandDict& parameters);
    Reply processGetFontWidth(const CommandDict& parameters);
    Reply processGetFontHeight(const CommandDict& parameters);
    Reply processGetFontSize(const CommandDict& parameters);
    Reply processGetFontAlignment(const CommandDict& parameters);
    Reply processGetFontBold(const CommandDict& parameters);
    Reply processGetFontUnderline(const CommandDict& parameters);
    Reply processGetFontItalic(const CommandDict& parameters);
    Reply processGetImageAlignment(const CommandDict& parameters);
    Reply processGetImageScaling(const CommandDict& parameters);
    Reply processGetImageWidth(const CommandDict& parameters);
    Reply processGetReportDuplicates(const CommandDict& parameters);
    Reply processGetRandomKey(const CommandDict& parameters);
    Reply processGetBarcode1dWidth(const CommandDict& parameters);
    Reply processGetBarcode2dWidth(const CommandDict& parameters);
    Reply processGetBarcodeHeight(const CommandDict& parameters);
    Reply processGetBarcodeHri(const CommandDict& parameters);
    Reply processGetBarcodeAlignment(const CommandDict& parameters);
    Reply processGetScaleReadCommand(const CommandDict& parameters);
    Reply processGetScaleWeightPattern(const CommandDict& parameters);
    Reply processGetURLScheme(const CommandDict& parameters);
    Reply processGetNfcCardUid(const CommandDict& parameters);

    // Set selectors (Plugin_Set.cpp); each gets the dictionary with its empty
    // texts removed.
    Reply processSetFontType(const CommandDict& parameters);
    Reply processSetFontWidth(const CommandDict& parameters);
    Reply processSetFontHeight(const CommandDict& parameters);
    Reply processSetFontSize(const CommandDict& parameters);
    Reply processSetFontAlignment(const CommandDict& parameters);
    Reply processSetFontBold(const CommandDict& parameters);
    Reply processSetFontUnderline(const CommandDict& parameters);
    Reply processSetFontItalic(const CommandDict& parameters);
    Reply processSetFontReset(const CommandDict& parameters);
    Reply processSetImageAlignment(const CommandDict& parameters);
    Reply processSetImageScaling(const CommandDict& parameters);
    Reply processSetImageWidth(const CommandDict& parameters);
    Reply processSetImageReset(const CommandDict& parameters);
    Reply processSetReportDuplicates(const CommandDict& parameters);
    Reply processSetResetQRFMini(const CommandDict& parameters);
    Reply processSetStripeKey(const CommandDict& parameters);
    Reply processSetNewStripeKey(const CommandDict& parameters);
    Reply processSetBarcode1dWidth(const CommandDict& parameters);
    Reply processSetBarcode2dWidth(const CommandDict& parameters);
    Reply processSetBarcodeHeight(const CommandDict& parameters);
    Reply processSetBarcodeHri(const CommandDict& parameters);
    Reply processSetBarcodeAlignment(const CommandDict& parameters);
    Reply processSetBarcodeReset(const CommandDict& parameters);
    Reply processBaudrate(const CommandDict& parameters);
    Reply processSetScaleReadCommand(const CommandDict& parameters);
    Reply processSetScaleWeightPattern(const CommandDict& parameters);
    Reply processSetURLScheme(const CommandDict& parameters);

    // The last error is written and read on the host's calling thread; the
    // lock keeps it whole should any other thread ever look.
    mutable std::mutex last_error_mutex_;
    long last_error_ = 0;
    std::string last_error_message_ = "No error";
    bool inline_documentation_ = false;
};
