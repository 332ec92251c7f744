// Which kind of device a name denotes, the factory, and connect/disconnect,
// which bring a device into the registry and take it out again.
#include <string_view>

#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"

namespace {

// Whether the kind's listing answers code 0 with name as one of its
// "\r"-separated entries. A kind that is not registered lists nothing.
bool kindLists(DeviceType type, const std::string& name) {
    std::optional<DeviceKind> kind = DeviceKinds::kind(type);
    if (!kind || !kind->getAvailableDevices) return false;
    const Result listing = kind->getAvailableDevices();
    if (listing.code != 0) return false;
    std::string_view rest = listing.text;
    while (true) {
        const std::size_t end = rest.find('\r');
        if (textsCanonicallyEqual(std::string(rest.substr(0, end)), name)) return true;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

std::shared_ptr<Device> Device::initDevice(const std::string& name, DeviceType device_type) {
    if (device_type == DeviceType::All) return nullptr;
    if (device_type == DeviceType::iPhone && !DeviceKinds::systemSupportsNFCReading()) return nullptr;
    std::optional<DeviceKind> kind = DeviceKinds::kind(device_type);
    if (!kind || !kind->create) return nullptr;
    return kind->create(name, device_type);
}

std::optional<DeviceType> DeviceManager::getDeviceType(const std::string& device_name) {
    if (device_name.empty()) return std::nullopt;

    if (DeviceKinds::systemSupportsNFCReading() && textsCanonicallyEqual(device_name, rawValue(DeviceType::iPhone))) {
        std::optional<DeviceKind> phone = DeviceKinds::kind(DeviceType::iPhone);
        if (phone && phone->getAvailableDevices) {
            const Result listing = phone->getAvailableDevices();
            if (listing.code == 0 && textsCanonicallyEqual(listing.text, "iPhone")) return DeviceType::iPhone;
        }
    }
    // The sled is taken by its name alone; its connect() finds out whether
    // one is attached.
    if (textsCanonicallyEqual(device_name, rawValue(DeviceType::VardaOmnira)) &&
        DeviceKinds::kind(DeviceType::VardaOmnira))
        return DeviceType::VardaOmnira;
    for (DeviceType type : {DeviceType::SelvoranPrinter, DeviceType::QRFMini, DeviceType::BlueSnapSmart})
        if (kindLists(type, device_name)) return type;
    return std::nullopt;
}

Result DeviceManager::connect(const std::string& device_name) {
    if (std::shared_ptr<Device> registered = getConnectedDevice(device_name, true)) {
        if (registered->isConnected()) return PluginErrorsTable::Value(PluginErrors::kDeviceAlreadyConnected);
        return registered->connect();
    }

    const int invalidName = PluginErrorsTable::Code(PluginErrors::kInvalidDeviceName);
    std::optional<DeviceType> type = getDeviceType(device_name);
    if (!type) return {invalidName, "Device name: " + device_name + " is not available!"};
    std::shared_ptr<Device> device = Device::initDevice(device_name, *type);
    if (!device) return {invalidName, "NFCReader is not supported on current device!"};

    Result connected = device->connect();
    if (connected.code != 0) return connected;
    if (!registerDevice(device)) {
        // Another call registered this name while this one was connecting:
        // keep the one registered and take this connection down again.
        device->disconnect();
        return PluginErrorsTable::Value(PluginErrors::kDeviceAlreadyConnected);
    }
    return connected;
}

Result DeviceManager::disconnect(const std::string& device_name) {
    std::shared_ptr<Device> device = getConnectedDevice(device_name, true);
    if (!device)
        return {PluginErrorsTable::Code(PluginErrors::kInvalidDeviceName),
                "Device named: " + device_name + " is not connected!"};
    Result disconnected = device->disconnect();
    if (disconnected.code == 0) unregisterDevice(device);
    return disconnected;
}
