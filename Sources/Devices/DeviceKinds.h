#pragma once
// The table of device kinds the manager knows: for each DeviceType the
// kind's listing of devices available for connecting and its factory. A
// device class registers its kind when it is built into the plug-in (see
// builtInKinds in DeviceKinds.cpp); a type without a registered kind is
// unknown to the manager: its names are not recognised, the factory makes
// nothing for it and its listing is not asked.
//
// A listing answers a result pair whose text lists, joined by "\r", the
// names of devices of that kind that could be connected now and are not yet
// registered. To leave registered names out it asks
// DeviceManager::shared().getConnectedDevice(name, false), which reconnects a
// registered device that dropped; the Bluetooth finder instead passes true
// (no reconnect), so that a scan never starts connecting an adapter. The
// manager never holds its registry lock while calling a listing or a factory.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Sources/Common/Result.h"
#include "Sources/Devices/DeviceOptions.h"

class Device;

struct DeviceKind {
    DeviceType type = DeviceType::All;
    // The kind's listing (for the Bluetooth adapter: a new finder per call).
    std::function<Result()> getAvailableDevices;
    // A new, not connected device; it opens no connection.
    std::function<std::shared_ptr<Device>(const std::string& name, DeviceType type)> create;
};

namespace DeviceKinds {

// Adds the kind, replacing a kind of the same type. All has no kind.
void registerKind(DeviceKind kind);
void unregisterKind(DeviceType type);
// A copy of the registered kind of that type, or none.
std::optional<DeviceKind> kind(DeviceType type);

// Back to the kinds built into the plug-in (for tests).
void resetForTesting();

// Whether the running system is 11.0.0 or later (the phone's NFC reader).
bool systemSupportsNFCReading();

}  // namespace DeviceKinds
