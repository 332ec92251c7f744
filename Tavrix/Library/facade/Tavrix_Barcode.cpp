// The facade's barcode commands and barcode delivery.
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVErrors.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

bool Tavrix::tavrix_barcodeData(const Bytes& barcode) {
    TVUNIGlobals::notifyBarcode([this](const std::function<void(TavrixDelegate&)>& send) { forEachDelegate(send); },
                                barcode, barcodeTypeMode_, barcodeScanMode_, getSupportedFeature(1, nullptr));
    return true;
}

bool Tavrix::barcodeStartScan(LibError* error) {
    if (sledServes()) return varda_->barcodeStartScan(error);
    noDevice(error);
    return false;
}

bool Tavrix::barcodeStopScan(LibError* error) {
    if (sledServes()) return varda_->barcodeStopScan(error);
    noDevice(error);
    return false;
}

bool Tavrix::barcodeSetScanBeep(bool enabled, int volume, const std::int32_t* beepData, int length, LibError* error) {
    if (sledServes()) return varda_->barcodeSetScanBeep(enabled, volume, beepData, length, error);
    noDevice(error);
    return false;
}

bool Tavrix::barcodeSetScanMode(int mode, LibError* error) {
    if (!sledServes()) {
        noDevice(error);
        return false;
    }
    if (!varda_->barcodeSetScanMode(mode, error)) return false;
    barcodeScanMode_ = mode;
    return true;
}

bool Tavrix::barcodeSetTypeMode(int mode, LibError*) {
    barcodeTypeMode_ = mode;
    return true;
}

bool Tavrix::barcodeOpticonSetInitString(const std::optional<std::string>& text, LibError* error) {
    if (!sledServes()) {
        noDevice(error);
        return false;
    }
    if (getSupportedFeature(1, nullptr) & 1) return varda_->barcodeOpticonSetInitString(text, error);
    setLibError(error, TVUNIGlobals::makeError(TVErrors::kUnsupported, "%s",
                                               TVErrors::getErrorDescription(TVErrors::kUnsupported).c_str()));
    return false;
}
