#include "Sources/Devices/Device.h"

#include <utility>

#include "Sources/Common/PluginErrors.h"

Device::Device(std::string name, DeviceType device_type) : _name(std::move(name)), _device_type(device_type) {}

Result Device::notSupported() const {
    return {PluginErrorsTable::Code(PluginErrors::kDeviceNotSupported),
            "Device " + _name + " doesn't support this function"};
}

Result Device::connect() { return notSupported(); }
Result Device::disconnect() { return notSupported(); }
Result Device::getFirmwareVersion() { return notSupported(); }
Result Device::getSoftwareVersion() { return notSupported(); }
Result Device::getStatus() { return notSupported(); }
Result Device::resetQRFMini() { return notSupported(); }
Result Device::setReportDuplicates(bool) { return notSupported(); }
Result Device::getReportDuplicates() { return notSupported(); }
Result Device::getRecentTags(const Number&) { return notSupported(); }
Result Device::write(WriteType, const ConvertedValue&, LockOptions) { return notSupported(); }
Result Device::read(ReadMode, ReadType) { return notSupported(); }
Result Device::getScaleReadCommand() { return notSupported(); }
Result Device::getScaleWeightPattern() { return notSupported(); }
Result Device::setScaleReadCommand(const std::string&) { return notSupported(); }
Result Device::setScaleWeightPattern(const std::string&) { return notSupported(); }
Result Device::setBaudRate(const std::string&) { return notSupported(); }
Result Device::sendRawCommand(const std::string&) { return notSupported(); }
Result Device::resetScriptEvents() { return notSupported(); }
Result Device::onWeightReceived(const std::string&, const std::string&) { return notSupported(); }
Result Device::onDataReceived(const std::string&, const std::string&) { return notSupported(); }
Result Device::setOnTagAttached(const std::string&, const std::string&) { return notSupported(); }
Result Device::setOnTagDeattached(const std::string&, const std::string&) { return notSupported(); }
Result Device::setOnBarcodeRead(const std::string&, const std::string&) { return notSupported(); }
Result Device::setOnStripeRead(const std::string&, const std::string&) { return notSupported(); }
Result Device::setOnCardRead(const std::string&, const std::string&) { return notSupported(); }
Result Device::printText(const std::string&, bool) { return notSupported(); }
Result Device::printCode(const std::string&, const std::string&) { return notSupported(); }
Result Device::printImage(const ImagePtr&) { return notSupported(); }
Result Device::getFontType() { return notSupported(); }
Result Device::getFontSize() { return notSupported(); }
Result Device::getFontWidth() { return notSupported(); }
Result Device::getFontHeight() { return notSupported(); }
Result Device::getFontAlignment() { return notSupported(); }
Result Device::getFontBold() { return notSupported(); }
Result Device::getFontItalic() { return notSupported(); }
Result Device::getFontUnderline() { return notSupported(); }
Result Device::setFontType(const std::string&) { return notSupported(); }
Result Device::setFontSize(const Number&) { return notSupported(); }
Result Device::setFontWidth(const Number&) { return notSupported(); }
Result Device::setFontHeight(const Number&) { return notSupported(); }
Result Device::setFontAlignment(const std::string&) { return notSupported(); }
Result Device::setFontBold(bool) { return notSupported(); }
Result Device::setFontItalic(bool) { return notSupported(); }
Result Device::setFontUnderline(bool) { return notSupported(); }
Result Device::setFontReset() { return notSupported(); }
Result Device::getImageAlignment() { return notSupported(); }
Result Device::getImageScaling() { return notSupported(); }
Result Device::getImageWidth() { return notSupported(); }
Result Device::setImageScaling(const std::string&) { return notSupported(); }
Result Device::setImageWidth(const Number&) { return notSupported(); }
Result Device::setImageAlignment(const std::string&) { return notSupported(); }
Result Device::setImageSettingsReset() { return notSupported(); }
Result Device::getBarcode1dWidth() { return notSupported(); }
Result Device::getBarcode2dWidth() { return notSupported(); }
Result Device::getBarcodeHeight() { return notSupported(); }
Result Device::getBarcodeHri() { return notSupported(); }
Result Device::getBarcodeAlignment() { return notSupported(); }
Result Device::setBarcode1dWidth(const Number&) { return notSupported(); }
Result Device::setBarcode2dWidth(const Number&) { return notSupported(); }
Result Device::setBarcodeHeight(const Number&) { return notSupported(); }
Result Device::setBarcodeHri(const std::string&) { return notSupported(); }
Result Device::setBarcodeAlignment(const std::string&) { return notSupported(); }
Result Device::setBarcodeSettingsReset() { return notSupported(); }
Result Device::getRandomKey() { return notSupported(); }
Result Device::getNfcCardUid() { return notSupported(); }
Result Device::setLoadingKey(const std::string&, const std::string&) { return notSupported(); }
Result Device::setSessionKey(const std::string&) { return notSupported(); }
