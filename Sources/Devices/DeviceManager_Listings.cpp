// Which devices are connected now, and which could be connected.
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"

namespace {

Result invalidDeviceType(const std::string& text) {
    return {PluginErrorsTable::Code(PluginErrors::kInvalidDeviceType), "Error: Invalid device type: " + text + "!"};
}

// A listing of a kind that this build does not contain: nothing was asked,
// so nothing is answered as found.
Result kindNotAvailable() { return PluginErrorsTable::Value(PluginErrors::kNotImplemented); }

void appendName(std::string& list, const std::string& text) {
    if (text.empty()) return;
    if (!list.empty()) list += "\r";
    list += text;
}

// The kind's listing, or none when its kind is not registered.
std::optional<Result> listingOf(DeviceType type) {
    std::optional<DeviceKind> kind = DeviceKinds::kind(type);
    if (!kind || !kind->getAvailableDevices) return std::nullopt;
    return kind->getAvailableDevices();
}

}  // namespace

std::optional<DeviceType> DeviceManager::matchDeviceTypeText(const std::string& text) {
    return matchOption(text, {DeviceType::All, DeviceType::SelvoranPrinter, DeviceType::BlueSnapSmart,
                              DeviceType::QRFMini, DeviceType::VardaOmnira, DeviceType::iPhone});
}

Result DeviceManager::getConnectedDevices(const std::string& device_type) {
    std::optional<DeviceType> type = matchDeviceTypeText(device_type);
    if (!type) return invalidDeviceType(device_type);
    std::string list;
    for (const auto& device : registrySnapshot()) {
        if (!device->isConnected()) continue;
        if (*type != DeviceType::All && device->deviceType() != *type) continue;
        if (!list.empty()) list += "\r";
        list += device->name();
    }
    return {0, list};
}

Result DeviceManager::getBluetoothDevices(const std::string& device_type) {
    std::optional<DeviceType> type = matchDeviceTypeText(device_type);
    if (!type) return invalidDeviceType(device_type);

    if (*type != DeviceType::All) {
        if (*type == DeviceType::iPhone && !DeviceKinds::systemSupportsNFCReading())
            return {PluginErrorsTable::Code(PluginErrors::kDeviceNotConnected),
                    "NFC Reading is not supported on this iOS version!"};
        std::optional<Result> listing = listingOf(*type);
        return listing ? *listing : kindNotAvailable();
    }

    // Every kind in a fixed order; a kind's failure only leaves its names out.
    std::string list;
    if (auto printers = listingOf(DeviceType::SelvoranPrinter)) list = printers->text;
    if (auto adapters = listingOf(DeviceType::BlueSnapSmart); adapters && adapters->code == 0)
        appendName(list, adapters->text);
    if (auto readers = listingOf(DeviceType::QRFMini)) appendName(list, readers->text);
    if (auto sled = listingOf(DeviceType::VardaOmnira)) appendName(list, sled->text);
    if (DeviceKinds::systemSupportsNFCReading())
        if (auto phone = listingOf(DeviceType::iPhone)) appendName(list, phone->text);
    return {0, list};
}
