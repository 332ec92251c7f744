#include "Sources/Adapter/BlueSnapSmartFinder.h"

#include <chrono>

#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Devices/DeviceManager.h"

namespace {

constexpr auto kScanWindow = std::chrono::seconds(5);

}  // namespace

std::shared_ptr<BlueSnapSmartFinder> BlueSnapSmartFinder::init() { return std::make_shared<BlueSnapSmartFinder>(); }

Result BlueSnapSmartFinder::getAvailableDevices() {
    // Nothing signals the semaphore: the wait is the scan window.
    Dispatch::Semaphore window(0);
    std::weak_ptr<BlueSnapSmartFinder> weak = weak_from_this();
    Dispatch::Queue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->_lock);
        if (self->_finished) return;
        self->_manager = CB::CBCentralManager::create(weak);
    });
    window.wait(kScanWindow);

    std::shared_ptr<CB::CBCentralManager> manager;
    Result answer;
    {
        std::lock_guard lock(_lock);
        _finished = true;
        manager = std::move(_manager);
        if (!_available_devices.empty()) {
            for (const std::string& name : _available_devices) {
                if (!answer.text.empty()) answer.text.push_back('\r');
                answer.text.append(name);
            }
        } else {
            answer = {_error_code, _error_message};
        }
    }
    if (manager) {
        manager->stopScan();
        // Released on the main queue, never under one of its own reports.
        Dispatch::Queue::main().async([manager] {});
    }
    return answer;
}

void BlueSnapSmartFinder::centralManagerDidUpdateState(CB::CBCentralManager& central) {
    {
        std::lock_guard lock(_lock);
        if (_finished || _manager.get() != &central) return;
        if (central.state() != CB::CBManagerState::PoweredOn) {
            // Kept for the rest of the window, whatever the radio does next.
            _error_code = -99;
            _error_message = "Bluetooth offline";
            return;
        }
    }
    // Each report of powered on starts the scan again.
    std::vector<CB::CBUUID> services;
    services.push_back(CB::CBUUID(_blue_snap_smart_uuid));
    central.scanForPeripherals(services);
}

void BlueSnapSmartFinder::centralManagerDidDiscover(CB::CBCentralManager& central,
                                                    const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                                    const CB::CBAdvertisementData& /*advertisementData*/,
                                                    int /*rssi*/) {
    {
        std::lock_guard lock(_lock);
        if (_finished || _manager.get() != &central) return;
    }
    const std::optional<std::string> name = peripheral ? peripheral->name() : std::nullopt;
    if (!name) return;
    // Only looks: a registered adapter is left out, connected or not, and
    // is not reconnected from here.
    if (DeviceManager::shared().getConnectedDevice(*name, true)) return;
    std::lock_guard lock(_lock);
    if (!_finished) _available_devices.push_back(*name);
}
