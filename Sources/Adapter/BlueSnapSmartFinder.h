#pragma once
// One scan for BlueSnap Smart adapters: which adapters are in radio range,
// advertise the adapter's service and are not registered with the device
// manager. The device manager makes a new finder for each such question and
// asks it once.
//
// getAvailableDevices() holds its calling thread for the whole scan window
// of 5 s (nothing shortens it); the central manager's reports arrive on the
// main queue meanwhile, so the call must not be made on the main thread.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/CoreBluetooth/CoreBluetooth.h"
#include "Sources/Common/Result.h"
#include "Sources/Devices/DeviceKinds.h"

class BlueSnapSmartFinder : public CB::CBCentralManagerDelegate,
                            public std::enable_shared_from_this<BlueSnapSmartFinder> {
public:
    static std::shared_ptr<BlueSnapSmartFinder> init();

    // (0, the names joined with "\r", in the order found) when any was
    // found; otherwise (0, "") with the radio on, or (-99, "Bluetooth
    // offline") when the radio reported any state but powered on.
    Result getAvailableDevices();

    void centralManagerDidUpdateState(CB::CBCentralManager& central) override;
    void centralManagerDidDiscover(CB::CBCentralManager& central, const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                   const CB::CBAdvertisementData& advertisementData, int rssi) override;

    BlueSnapSmartFinder() = default;

private:
    const std::string _blue_snap_smart_uuid = "175f8f23-a570-49bd-9627-815a6a27de2a";

    std::mutex _lock;  // every field below; the main queue writes, the caller reads
    std::shared_ptr<CB::CBCentralManager> _manager;
    std::vector<std::string> _available_devices;
    int _error_code = 0;
    std::string _error_message;
    bool _finished = false;  // the window is over: late reports are ignored
};
