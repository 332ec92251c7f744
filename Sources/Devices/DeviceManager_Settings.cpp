// The settings and keys of one named device: every member looks the device
// up (with reconnect) and hands the request, values unchanged, to the device
// operation of the same meaning, whose answer it returns unchanged. Key texts
// are passed on and never kept or logged here.
#include "Sources/Devices/DeviceManager.h"

Result DeviceManager::getSoftwareVersion(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getSoftwareVersion(); });
}

Result DeviceManager::getFirmwareVersion(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFirmwareVersion(); });
}

Result DeviceManager::getStatus(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getStatus(); });
}

Result DeviceManager::setLoadingKey(const std::string& device_name, const std::string& new_key,
                                    const std::string& old_key) {
    return withDevice(device_name, [&](Device& device) { return device.setLoadingKey(new_key, old_key); });
}

Result DeviceManager::setSessionKey(const std::string& device_name, const std::string& loading_key) {
    return withDevice(device_name, [&](Device& device) { return device.setSessionKey(loading_key); });
}

Result DeviceManager::getRandomKey(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getRandomKey(); });
}

Result DeviceManager::getNfcCardUid(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getNfcCardUid(); });
}

Result DeviceManager::resetQRFMini(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.resetQRFMini(); });
}

Result DeviceManager::setReportDuplicates(const std::string& device_name, bool report_duplicates) {
    return withDevice(device_name, [&](Device& device) { return device.setReportDuplicates(report_duplicates); });
}

Result DeviceManager::getReportDuplicates(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getReportDuplicates(); });
}

Result DeviceManager::getScaleReadCommand(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getScaleReadCommand(); });
}

Result DeviceManager::getScaleWeightPattern(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getScaleWeightPattern(); });
}

Result DeviceManager::setScaleReadCommand(const std::string& device_name, const std::string& read_command) {
    return withDevice(device_name, [&](Device& device) { return device.setScaleReadCommand(read_command); });
}

Result DeviceManager::setScaleWeightPattern(const std::string& device_name, const std::string& regex) {
    return withDevice(device_name, [&](Device& device) { return device.setScaleWeightPattern(regex); });
}

Result DeviceManager::setBaudrate(const std::string& device_name, const std::string& baud_rate) {
    return withDevice(device_name, [&](Device& device) { return device.setBaudRate(baud_rate); });
}

Result DeviceManager::getBarcode1dWidth(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getBarcode1dWidth(); });
}

Result DeviceManager::getBarcode2dWidth(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getBarcode2dWidth(); });
}

Result DeviceManager::getBarcodeHeight(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getBarcodeHeight(); });
}

Result DeviceManager::getBarcodeHri(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getBarcodeHri(); });
}

Result DeviceManager::getBarcodeAlignment(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getBarcodeAlignment(); });
}

Result DeviceManager::setBarcode1dWidth(const std::string& device_name, const Number& width) {
    return withDevice(device_name, [&](Device& device) { return device.setBarcode1dWidth(width); });
}

Result DeviceManager::setBarcode2dWidth(const std::string& device_name, const Number& width) {
    return withDevice(device_name, [&](Device& device) { return device.setBarcode2dWidth(width); });
}

Result DeviceManager::setBarcodeHeight(const std::string& device_name, const Number& height) {
    return withDevice(device_name, [&](Device& device) { return device.setBarcodeHeight(height); });
}

Result DeviceManager::setBarcodeHri(const std::string& device_name, const std::string& hri) {
    return withDevice(device_name, [&](Device& device) { return device.setBarcodeHri(hri); });
}

Result DeviceManager::setBarcodeAlignment(const std::string& device_name, const std::string& alignment) {
    return withDevice(device_name, [&](Device& device) { return device.setBarcodeAlignment(alignment); });
}

Result DeviceManager::resetBarcodeSettings(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.setBarcodeSettingsReset(); });
}

Result DeviceManager::setImageAlignment(const std::string& device_name, const std::string& alignment) {
    return withDevice(device_name, [&](Device& device) { return device.setImageAlignment(alignment); });
}

Result DeviceManager::setImageScaling(const std::string& device_name, const std::string& scaling) {
    return withDevice(device_name, [&](Device& device) { return device.setImageScaling(scaling); });
}

Result DeviceManager::setImageWidth(const std::string& device_name, const Number& width) {
    return withDevice(device_name, [&](Device& device) { return device.setImageWidth(width); });
}

Result DeviceManager::resetImageSettings(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.setImageSettingsReset(); });
}

Result DeviceManager::getImageAlignment(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getImageAlignment(); });
}

Result DeviceManager::getImageScaling(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getImageScaling(); });
}

Result DeviceManager::getImageWidth(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getImageWidth(); });
}

Result DeviceManager::setFontType(const std::string& device_name, const std::string& type) {
    return withDevice(device_name, [&](Device& device) { return device.setFontType(type); });
}

Result DeviceManager::setFontWidth(const std::string& device_name, const Number& width) {
    return withDevice(device_name, [&](Device& device) { return device.setFontWidth(width); });
}

Result DeviceManager::setFontHeight(const std::string& device_name, const Number& height) {
    return withDevice(device_name, [&](Device& device) { return device.setFontHeight(height); });
}

Result DeviceManager::setFontSize(const std::string& device_name, const Number& size) {
    return withDevice(device_name, [&](Device& device) { return device.setFontSize(size); });
}

Result DeviceManager::setFontAlignment(const std::string& device_name, const std::string& alignment) {
    return withDevice(device_name, [&](Device& device) { return device.setFontAlignment(alignment); });
}

Result DeviceManager::setFontBold(const std::string& device_name, bool bold) {
    return withDevice(device_name, [&](Device& device) { return device.setFontBold(bold); });
}

Result DeviceManager::setFontItalic(const std::string& device_name, bool italic) {
    return withDevice(device_name, [&](Device& device) { return device.setFontItalic(italic); });
}

Result DeviceManager::setFontUnderline(const std::string& device_name, bool underline) {
    return withDevice(device_name, [&](Device& device) { return device.setFontUnderline(underline); });
}

Result DeviceManager::setFontReset(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.setFontReset(); });
}

Result DeviceManager::getFontType(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontType(); });
}

Result DeviceManager::getFontWidth(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontWidth(); });
}

Result DeviceManager::getFontHeight(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontHeight(); });
}

Result DeviceManager::getFontSize(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontSize(); });
}

Result DeviceManager::getFontAlignment(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontAlignment(); });
}

Result DeviceManager::getFontBold(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontBold(); });
}

Result DeviceManager::getFontItalic(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontItalic(); });
}

Result DeviceManager::getFontUnderline(const std::string& device_name) {
    return withDevice(device_name, [&](Device& device) { return device.getFontUnderline(); });
}
