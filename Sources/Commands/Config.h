#pragma once
// The selector tables of Orvitane_Get and Orvitane_Set. Each case carries its
// selector text; a script's selector is matched without regard to letter
// case (locale-independent lower-casing of both sides, whole texts compared).
#include <optional>
#include <string>

namespace Config {

enum class GetableKeys {
    lastError,
    lastErrorMessage,
    firmwareVersion,
    softwareVersion,
    status,
    availableDevices,  // "devices"
    connectedDevices,
    inlineDocumentation,
    desktopIntegrationSetup,
    fontType,
    fontWidth,
    fontHeight,
    fontSize,
    fontAligment,  // "fontAlignment"
    fontBold,
    fontUnderline,
    fontItalic,
    imageAlignment,
    imageScaling,
    imageWidth,
    reportDuplicates,
    randomKey,
    barcode1dWidth,
    barcode2dWidth,
    barcodeHeight,
    barcodeHRI,
    barcodeAlignment,
    scaleReadCommand,
    scaleWeightPattern,
    urlScheme,
    nfcCardUid,
};

enum class SetableKeys {
    inlineDocumentation,
    desktopIntegrationSetup,
    fontType,
    fontWidth,
    fontHeight,
    fontSize,
    fontAlignment,
    fontBold,
    fontUnderline,
    fontItalic,
    fontReset,
    imageAlignment,
    imageScaling,
    imageWidth,
    imageReset,
    reportDuplicates,
    resetQRFMini,
    stripeKey,     // "connectionStripeKey"
    newStripeKey,  // "deviceStripeKey"
    barcode1dWidth,
    barcode2dWidth,
    barcodeHeight,
    barcodeHRI,
    barcodeAlignment,
    barcodeReset,
    baudrate,
    scaleReadCommand,
    scaleWeightPattern,
    urlScheme,
};

// The selector text of a case.
const std::string& rawValue(GetableKeys key);
const std::string& rawValue(SetableKeys key);

// The case whose text equals the selector without regard to letter case;
// none when no case does.
std::optional<GetableKeys> getableKeyForSelector(const std::string& selector);
std::optional<SetableKeys> setableKeyForSelector(const std::string& selector);

// The form in which selectors are compared: the Unicode default lower-case
// mapping (not locale dependent), in composed normal form. Malformed UTF-8
// reads as U+FFFD, which no selector contains.
std::string foldedSelector(const std::string& text);

}  // namespace Config
