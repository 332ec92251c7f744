// Orvitane_Get: the selector table's dispatch and one handler per selector.
#include <string>

#include "Sources/Commands/Config.h"
#include "Sources/Commands/Plugin.h"
#include "Sources/Commands/PluginCommon.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/ScriptStarter.h"
#include "Sources/Devices/DeviceManager.h"

using PluginCommon::replyFrom;
using PluginCommon::wrongParameters;

namespace {

using DeviceRead = Result (DeviceManager::*)(const std::string& device_name);
using DeviceList = Result (DeviceManager::*)(const std::string& device_type);

// Selector and device name, both as text; the device manager reads the value.
Reply readFromDevice(const Plugin& plugin, const CommandDict& parameters, DeviceRead read) {
    const auto [ok, values] = plugin.checkParameters(parameters, 2, {"string", "string"});
    if (!ok) return wrongParameters();
    return replyFrom((DeviceManager::shared().*read)(std::get<std::string>(values[1])));
}

// The selector alone lists every kind of device; with a device type, that kind.
Reply listDevices(const Plugin& plugin, const CommandDict& parameters, DeviceList list) {
    if (parameters.size() == 2) {
        const auto [ok, values] = plugin.checkParameters(parameters, 2, {"string", "string"});
        if (!ok) return wrongParameters();
        return replyFrom((DeviceManager::shared().*list)(std::get<std::string>(values[1])));
    }
    if (parameters.size() == 1) {
        const auto [ok, values] = plugin.checkParameters(parameters, 1, {"string"});
        if (!ok) return wrongParameters();
        return replyFrom((DeviceManager::shared().*list)(rawValue(DeviceType::All)));
    }
    return wrongParameters();
}

}  // namespace

Reply Plugin::getWithParameters(const CommandDict& parameters) {
    using Config::GetableKeys;
    using Handler = Reply (Plugin::*)(const CommandDict&);
    struct Route {
        GetableKeys key;
        Handler handler;
    };
    static const Route routes[] = {
        {GetableKeys::firmwareVersion, &Plugin::processGetFirmwareVersion},
        {GetableKeys::softwareVersion, &Plugin::processGetSoftwareVersion},
        {GetableKeys::status, &Plugin::processGetStatus},
        {GetableKeys::availableDevices, &Plugin::processGetAvailableDevices},
        {GetableKeys::connectedDevices, &Plugin::processGetConnectedDevices},
        {GetableKeys::fontType, &Plugin::processGetFontType},
        {GetableKeys::fontWidth, &Plugin::processGetFontWidth},
        {GetableKeys::fontHeight, &Plugin::processGetFontHeight},
        {GetableKeys::fontSize, &Plugin::processGetFontSize},
        {GetableKeys::fontAligment, &Plugin::processGetFontAlignment},
        {GetableKeys::fontBold, &Plugin::processGetFontBold},
        {GetableKeys::fontUnderline, &Plugin::processGetFontUnderline},
        {GetableKeys::fontItalic, &Plugin::processGetFontItalic},
        {GetableKeys::imageAlignment, &Plugin::processGetImageAlignment},
        {GetableKeys::imageScaling, &Plugin::processGetImageScaling},
        {GetableKeys::imageWidth, &Plugin::processGetImageWidth},
        {GetableKeys::reportDuplicates, &Plugin::processGetReportDuplicates},
        {GetableKeys::randomKey, &Plugin::processGetRandomKey},
        {GetableKeys::barcode1dWidth, &Plugin::processGetBarcode1dWidth},
        {GetableKeys::barcode2dWidth, &Plugin::processGetBarcode2dWidth},
        {GetableKeys::barcodeHeight, &Plugin::processGetBarcodeHeight},
        {GetableKeys::barcodeHRI, &Plugin::processGetBarcodeHri},
        {GetableKeys::barcodeAlignment, &Plugin::processGetBarcodeAlignment},
        {GetableKeys::scaleReadCommand, &Plugin::processGetScaleReadCommand},
        {GetableKeys::scaleWeightPattern, &Plugin::processGetScaleWeightPattern},
        {GetableKeys::urlScheme, &Plugin::processGetURLScheme},
        {GetableKeys::nfcCardUid, &Plugin::processGetNfcCardUid},
    };

    const auto selector_entry = parameters.find(paramKey(0));
    if (selector_entry == parameters.end()) return wrongParameters();
    const std::string* selector = std::get_if<std::string>(&selector_entry->second);
    if (!selector) return wrongParameters();

    const std::optional<GetableKeys> key = Config::getableKeyForSelector(*selector);
    if (!key) return wrongParameters();

    // These answer whatever further parameters come with them.
    switch (*key) {
    case GetableKeys::lastError: return Reply{0, std::to_string(last_error())};
    case GetableKeys::lastErrorMessage: return Reply{0, last_error_message()};
    case GetableKeys::inlineDocumentation:
    case GetableKeys::desktopIntegrationSetup: return replyFrom(PluginErrors::kNotImplemented);
    default: break;
    }
    for (const Route& route : routes)
        if (route.key == *key) return (this->*route.handler)(parameters);
    return wrongParameters();
}

Reply Plugin::processGetFirmwareVersion(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getFirmwareVersion);
}
Reply Plugin::processGetSoftwareVersion(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getSoftwareVersion);
}
Reply Plugin::processGetStatus(const CommandDict& p) { return readFromDevice(*this, p, &DeviceManager::getStatus); }
Reply Plugin::processGetAvailableDevices(const CommandDict& p) {
    return listDevices(*this, p, &DeviceManager::getBluetoothDevices);
}
Reply Plugin::processGetConnectedDevices(const CommandDict& p) {
    return listDevices(*this, p, &DeviceManager::getConnectedDevices);
}
Reply Plugin::processGetFontType(const CommandDict& p) { return readFromDevice(*this, p, &DeviceManager::getFontType); }
Reply Plugin::processGetFontWidth(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getFontWidth);
}
Reply Plugin::processGetFontHeight(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getFontHeight);
}
Reply Plugin::processGetFontSize(const CommandDict& p) { return readFromDevice(*this, p, &DeviceManager::getFontSize); }
Reply Plugin::processGetFontAlignment(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getFontAlignment);
}
Reply Plugin::processGetFontBold(const CommandDict& p) { return readFromDevice(*this, p, &DeviceManager::getFontBold); }
Reply Plugin::processGetFontUnderline(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getFontUnderline);
}
Reply Plugin::processGetFontItalic(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getFontItalic);
}
Reply Plugin::processGetImageAlignment(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getImageAlignment);
}
Reply Plugin::processGetImageScaling(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getImageScaling);
}
Reply Plugin::processGetImageWidth(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getImageWidth);
}
Reply Plugin::processGetReportDuplicates(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getReportDuplicates);
}
Reply Plugin::processGetRandomKey(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getRandomKey);
}
Reply Plugin::processGetBarcode1dWidth(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getBarcode1dWidth);
}
Reply Plugin::processGetBarcode2dWidth(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getBarcode2dWidth);
}
Reply Plugin::processGetBarcodeHeight(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getBarcodeHeight);
}
Reply Plugin::processGetBarcodeHri(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getBarcodeHri);
}
Reply Plugin::processGetBarcodeAlignment(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getBarcodeAlignment);
}
Reply Plugin::processGetScaleReadCommand(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getScaleReadCommand);
}
Reply Plugin::processGetScaleWeightPattern(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getScaleWeightPattern);
}
Reply Plugin::processGetNfcCardUid(const CommandDict& p) {
    return readFromDevice(*this, p, &DeviceManager::getNfcCardUid);
}

Reply Plugin::processGetURLScheme(const CommandDict& p) {
    const auto [ok, values] = checkParameters(p, 1, {"string"});
    if (!ok) return wrongParameters();
    return Reply{0, ScriptStarter::installed().getURLScheme()};
}
