// The adapter device's connection: scan by service, match by name, connect,
// service and characteristic discovery, reconnection after a lost link.
#include "Sources/Adapter/BlueSnapSmart.h"

#include <chrono>

#include "Sources/Adapter/BlueSnapSmartFinder.h"
#include "Sources/Common/PluginErrors.h"

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(5);

}  // namespace

BlueSnapSmart::BlueSnapSmart(std::string name, DeviceType device_type) : Device(std::move(name), device_type) {}

BlueSnapSmart::~BlueSnapSmart() {
    _configuration_watchdog.cancel();
    // A manager still held goes on the main queue, like every other.
    retire(std::move(_manager));
}

std::shared_ptr<BlueSnapSmart> BlueSnapSmart::init(const std::string& name, DeviceType device_type) {
    return std::make_shared<BlueSnapSmart>(name, device_type);
}

DeviceKind BlueSnapSmart::deviceKind() {
    DeviceKind kind;
    kind.type = DeviceType::BlueSnapSmart;
    kind.getAvailableDevices = [] { return BlueSnapSmartFinder::init()->getAvailableDevices(); };
    kind.create = [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
        return BlueSnapSmart::init(name, type);
    };
    return kind;
}

std::shared_ptr<BlueSnapSmartDelegate> BlueSnapSmart::delegate() const {
    std::lock_guard lock(_lock);
    return _delegate.lock();
}

void BlueSnapSmart::setDelegate(std::weak_ptr<BlueSnapSmartDelegate> delegate) {
    std::lock_guard lock(_lock);
    _delegate = std::move(delegate);
}

void BlueSnapSmart::retire(std::shared_ptr<CB::CBCentralManager> manager) {
    // A manager is never destroyed inside one of its own reports: the last
    // reference goes on the main queue. Reports it still delivers meanwhile
    // are ignored, as they come from a manager that is no longer current.
    if (manager) Dispatch::Queue::main().async([manager = std::move(manager)] {});
}

bool BlueSnapSmart::isCurrent(const CB::CBCentralManager& central) {
    std::lock_guard lock(_lock);
    return _manager.get() == &central;
}

void BlueSnapSmart::startManager() {
    auto manager = CB::CBCentralManager::create(weak_from_this());
    std::shared_ptr<CB::CBCentralManager> earlier;
    {
        std::lock_guard lock(_lock);
        earlier = std::move(_manager);
        _manager = std::move(manager);
    }
    retire(std::move(earlier));
}

Result BlueSnapSmart::connect() {
    // In place before the manager exists, so that no signal is lost.
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    {
        std::lock_guard lock(_lock);
        _connection_semaphore = semaphore;
    }
    std::weak_ptr<BlueSnapSmart> weak = weak_from_this();
    Dispatch::Queue::main().async([weak] {
        if (auto self = weak.lock()) self->startManager();
    });

    if (!semaphore->wait(kConnectTimeout)) {
        // Nothing is left half connected: the scan stops, a link that came
        // up without both characteristics is cancelled, and without a
        // peripheral raw commands fail instead of writing into nothing.
        std::shared_ptr<CB::CBCentralManager> manager;
        std::shared_ptr<CB::CBPeripheral> peripheral;
        {
            std::lock_guard lock(_lock);
            manager = std::move(_manager);
            peripheral = std::move(_connected_peripheral);
            _writable_characteristic.reset();
            _mode_characteristic.reset();
            _connected = false;
        }
        if (manager) {
            manager->stopScan();
            if (peripheral) manager->cancelPeripheralConnection(peripheral);
        }
        retire(std::move(manager));
        return PluginErrorsTable::Value(PluginErrors::kTimeOutError);
    }
    if (std::shared_ptr<BlueSnapSmartDelegate> d = delegate()) d->blueSnapSmartDidConnect();
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result BlueSnapSmart::disconnect() {
    std::shared_ptr<CB::CBCentralManager> manager;
    std::shared_ptr<CB::CBPeripheral> peripheral;
    {
        std::lock_guard lock(_lock);
        _delegate.reset();
        manager = std::move(_manager);
        peripheral = std::move(_connected_peripheral);
        _writable_characteristic.reset();
        _mode_characteristic.reset();
        _connection_semaphore.reset();
        _read_semaphore.reset();
        if (!_commands_queue.empty()) endConfiguration("the adapter was disconnected");
        _connected = false;
    }
    if (manager && peripheral) manager->cancelPeripheralConnection(peripheral);
    if (manager) manager->stopScan();
    retire(std::move(manager));
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

void BlueSnapSmart::centralManagerDidUpdateState(CB::CBCentralManager& central) {
    {
        std::lock_guard lock(_lock);
        if (_manager.get() != &central) return;
        if (central.state() != CB::CBManagerState::PoweredOn) {
            // The radio's going down ends the link without another report;
            // the adapter is back in stream mode when it is connected again.
            _connected = false;
            _command_mode_confirmed = false;
            if (!_commands_queue.empty()) endConfiguration("Bluetooth went offline");
            return;
        }
    }
    std::vector<CB::CBUUID> services;
    services.push_back(CB::CBUUID(_device_uuid));
    central.scanForPeripherals(services);
}

void BlueSnapSmart::centralManagerDidDiscover(CB::CBCentralManager& central,
                                              const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                              const CB::CBAdvertisementData& /*advertisementData*/, int /*rssi*/) {
    if (!peripheral) return;
    // The adapter is known by its advertised name alone, compared exactly.
    const std::optional<std::string> advertised = peripheral->name();
    if (!advertised || *advertised != _name) return;
    {
        std::lock_guard lock(_lock);
        if (_manager.get() != &central) return;
        _connected_peripheral = peripheral;
    }
    peripheral->setDelegate(weak_from_this());
    central.connect(peripheral);
    central.stopScan();
}

void BlueSnapSmart::centralManagerDidConnect(CB::CBCentralManager& central,
                                             const std::shared_ptr<CB::CBPeripheral>& peripheral) {
    if (!peripheral || !isCurrent(central)) return;
    peripheral->setDelegate(weak_from_this());
    _connected = true;
    peripheral->discoverServices(std::nullopt);
}

void BlueSnapSmart::centralManagerDidDisconnectPeripheral(CB::CBCentralManager& central,
                                                          const std::shared_ptr<CB::CBPeripheral>& /*peripheral*/,
                                                          const std::optional<CB::CBError>& /*error*/) {
    {
        std::lock_guard lock(_lock);
        if (_manager.get() != &central) return;
        _connected = false;
        // The adapter comes back in stream mode: what was left of a
        // configuration would reach the scale.
        _command_mode_confirmed = false;
        if (!_commands_queue.empty()) endConfiguration("the link to the adapter was lost");
    }
    // A new manager scans again and reconnects the adapter when it advertises.
    startManager();
}

void BlueSnapSmart::peripheralDidDiscoverServices(const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                                  const std::optional<CB::CBError>& /*error*/) {
    if (!peripheral) return;
    const auto services = peripheral->services();
    if (!services) return;
    for (const auto& service : *services) peripheral->discoverCharacteristics(std::nullopt, service);
}

void BlueSnapSmart::peripheralDidDiscoverCharacteristics(const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                                         const std::shared_ptr<CB::CBService>& service,
                                                         const std::optional<CB::CBError>& /*error*/) {
    if (!peripheral || !service) return;
    const auto characteristics = service->characteristics();
    if (!characteristics) return;
    const CB::CBUUID rx(_rx_uuid);
    const CB::CBUUID mode(_mode_uuid);
    for (const auto& characteristic : *characteristics) {
        std::shared_ptr<Dispatch::Semaphore> ready;
        {
            std::lock_guard lock(_lock);
            if (characteristic->UUID() == rx) _writable_characteristic = characteristic;
            if (characteristic->UUID() == mode) _mode_characteristic = characteristic;
            if (_writable_characteristic && _mode_characteristic) ready = _connection_semaphore;
        }
        peripheral->setNotifyValue(true, characteristic);
        if (ready) ready->signal();
    }
}

Result BlueSnapSmart::sendDataToDevice(const std::vector<std::uint8_t>& data) {
    std::shared_ptr<CB::CBPeripheral> peripheral;
    std::shared_ptr<CB::CBCharacteristic> characteristic;
    {
        std::lock_guard lock(_lock);
        peripheral = _connected_peripheral;
        characteristic = _writable_characteristic;
    }
    // The stack drops writes to a peripheral without a link silently.
    if (!peripheral || !characteristic || peripheral->state() != CB::CBPeripheralState::Connected)
        return PluginErrorsTable::Value(PluginErrors::kSendRawDataFailed);
    peripheral->writeValue(data, characteristic, CB::CBCharacteristicWriteType::WithoutResponse);
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}
