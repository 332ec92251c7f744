#include "Sources/Devices/DeviceManager.h"

#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/Utilities.h"

DeviceManager& DeviceManager::shared() {
    static DeviceManager manager;
    return manager;
}

std::vector<std::shared_ptr<Device>> DeviceManager::registrySnapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registry_;
}

std::shared_ptr<Device> DeviceManager::getConnectedDevice(const std::string& device_name, bool connect_disconnect) {
    std::shared_ptr<Device> device;
    for (const auto& candidate : registrySnapshot()) {
        if (textsCanonicallyEqual(candidate->name(), device_name)) {
            device = candidate;
            break;
        }
    }
    if (!device) return nullptr;
    if (connect_disconnect || device->isConnected()) return device;
    // Reconnect outside the lock: connect() may wait on the main queue. A
    // failed reconnect leaves the device registered; its message is dropped.
    if (device->connect().code == 0) return device;
    return nullptr;
}

bool DeviceManager::registerDevice(const std::shared_ptr<Device>& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& registered : registry_)
        if (textsCanonicallyEqual(registered->name(), device->name())) return false;
    registry_.push_back(device);
    return true;
}

void DeviceManager::unregisterDevice(const std::shared_ptr<Device>& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    removeObject(registry_, device);
}

std::vector<std::string> DeviceManager::registeredNames() const {
    std::vector<std::string> names;
    for (const auto& device : registrySnapshot()) names.push_back(device->name());
    return names;
}

void DeviceManager::resetForTesting() {
    std::vector<std::shared_ptr<Device>> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released.swap(registry_);
    }
    // The devices are released here, outside the lock.
}

Result DeviceManager::invalidDeviceNamed(const std::string& device_name) {
    return {PluginErrorsTable::Code(PluginErrors::kInvalidDeviceName),
            "Error: Invalid device named: " + device_name + "!"};
}
