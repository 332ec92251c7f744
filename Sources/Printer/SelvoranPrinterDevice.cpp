// The printer device's life: listing, connect and disconnect, the accessory's
// disconnect notice and the reconnect timer.
#include "Sources/Printer/SelvoranPrinterDevice.h"

#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/DeviceManager.h"

namespace {

int unknownErrorCode() { return PluginErrorsTable::Code(PluginErrors::kUnknownError); }

// The answer when the library lists nothing and says nothing about why.
const char* const kListingFailed = "The operation could not be completed";

}  // namespace

SelvoranPrinterDevice::SelvoranPrinterDevice(std::string name, DeviceType device_type)
    : Device(std::move(name), device_type) {}

SelvoranPrinterDevice::~SelvoranPrinterDevice() { _reconnect_timer.cancel(); }

std::shared_ptr<SelvoranPrinterDevice> SelvoranPrinterDevice::init(const std::string& name, DeviceType device_type) {
    return std::make_shared<SelvoranPrinterDevice>(name, device_type);
}

DeviceKind SelvoranPrinterDevice::deviceKind() {
    DeviceKind kind;
    kind.type = DeviceType::SelvoranPrinter;
    kind.getAvailableDevices = &SelvoranPrinterDevice::getAvailableDevices;
    kind.create = [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
        return SelvoranPrinterDevice::init(name, type);
    };
    return kind;
}

Result SelvoranPrinterDevice::getAvailableDevices() {
    std::string list;
    for (const auto& accessory : EA::EAAccessoryManager::shared().connectedAccessories()) {
        // The library's own test, so that a printer listed is one its port opens.
        if (!accessory || !Selvoran::IsPrinterAccessory(*accessory)) continue;
        if (DeviceManager::shared().getConnectedDevice(accessory->serialNumber(), false)) continue;
        if (!list.empty()) list += "\r";
        list += accessory->serialNumber();
    }
    return {0, list};
}

std::shared_ptr<EA::EAAccessory> SelvoranPrinterDevice::findDevice(
    const std::string& name, const std::vector<std::shared_ptr<EA::EAAccessory>>& devices) {
    for (const auto& accessory : devices)
        if (accessory && accessory->serialNumber() == name) return accessory;
    return nullptr;
}

std::shared_ptr<SelvoranPrinter> SelvoranPrinterDevice::printer() const {
    std::lock_guard guard(_lock);
    return _printer;
}

bool SelvoranPrinterDevice::reconnectTimerRunning() const {
    std::lock_guard guard(_lock);
    return _reconnect_timer.isValid();
}

// ---- connect and disconnect ---------------------------------------------------

Result SelvoranPrinterDevice::connect() {
    // One open at a time. A call from a script's thread that finds the
    // reconnect timer opening the printer waits for that open (bounded by
    // the library's own connect and read time-outs) instead of failing: once
    // it has opened the printer, the call goes on as on a connected printer.
    // On the main thread (a timer tick) an open in progress lies below on
    // the stack, so it cannot be waited for there.
    if (!Dispatch::isMainThread()) {
        for (;;) {
            std::shared_ptr<Dispatch::Semaphore> opened;
            {
                std::lock_guard guard(_lock);
                if (!_opening) {
                    _opening = true;
                    break;
                }
                opened = std::make_shared<Dispatch::Semaphore>(0);
                _open_waiters.push_back(opened);
            }
            if (!opened->wait()) return PluginErrorsTable::Value(PluginErrors::kTimeOutError);
            if (_connected && printer()) return PluginErrorsTable::Value(PluginErrors::kNoError);
        }
    } else {
        std::lock_guard guard(_lock);
        if (_opening) return {unknownErrorCode(), "Another operation is in progress"};
        _opening = true;
    }
    const Result answer = openPrinter();
    std::vector<std::shared_ptr<Dispatch::Semaphore>> waiters;
    {
        std::lock_guard guard(_lock);
        _opening = false;
        waiters.swap(_open_waiters);
    }
    for (const auto& waiter : waiters) waiter->signal();
    return answer;
}

Result SelvoranPrinterDevice::openPrinter() {
    SelvoranLibError listError;
    auto devices = _printer_api.EnumBTDevices(&listError);
    if (!devices) return {unknownErrorCode(), listError.isSet() ? plainDescription(listError) : kListingFailed};
    if (devices->empty()) return PluginErrorsTable::Value(PluginErrors::kDeviceNotConnected);
    std::shared_ptr<EA::EAAccessory> accessory = findDevice(_name, *devices);
    if (!accessory) return {unknownErrorCode(), "Device not found"};

    // The failure text, or none when the printer object was taken.
    auto failure = onMainThread([self = shared_from_this(), accessory]() -> std::optional<std::string> {
        SelvoranLibError error;
        std::shared_ptr<SelvoranPrinter> opened = self->_printer_api.GetPrinterDriverBT(accessory, &error);
        if (!opened) return plainDescription(error);
        std::lock_guard guard(self->_lock);
        self->_printer = std::move(opened);
        return std::nullopt;
    });
    if (!failure) return PluginErrorsTable::Value(PluginErrors::kTimeOutError);
    if (*failure) return {unknownErrorCode(), **failure};

    replaceReconnectTimer({});
    _connected = true;
    // The device takes the notice over from the library's port: from now on
    // its own disconnect closes the port when the accessory goes away.
    accessory->setDelegate(weak_from_this());
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result SelvoranPrinterDevice::disconnect() { return closeConnection(); }

Result SelvoranPrinterDevice::closeConnection() {
    if (std::shared_ptr<SelvoranPrinter> current = printer()) {
        SelvoranLibError error;
        // Refused while another library call (a print) runs: the printer
        // stays open and connected, and the caller hears why.
        if (!current->Close(&error)) return {unknownErrorCode(), errorText(error)};
    }
    forgetPrinter();
    // A disconnect also ends a reconnect that an earlier drop started, so
    // the printer is not taken back behind the script's back. A drop starts
    // its timer after this.
    replaceReconnectTimer({});
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

void SelvoranPrinterDevice::forgetPrinter() {
    std::shared_ptr<SelvoranPrinter> dropped;
    {
        std::lock_guard guard(_lock);
        dropped = std::move(_printer);
        _printer.reset();
    }
    _connected = false;
}

void SelvoranPrinterDevice::replaceReconnectTimer(Dispatch::Timer timer) {
    Dispatch::Timer replaced;
    {
        std::lock_guard guard(_lock);
        replaced = _reconnect_timer;
        _reconnect_timer = timer;
    }
    replaced.cancel();
}

// ---- drop and reconnect ---------------------------------------------------------

void SelvoranPrinterDevice::accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& accessory) {
    if (!accessory || accessory->serialNumber() != _name) return;
    // A device that a script disconnected holds no printer: its old
    // accessory's drop starts no reconnect.
    if (!printer()) return;
    if (closeConnection().code != 0) {
        // A print still runs (it ends with the write error of the lost
        // link, and the port has released itself): the device lets go of
        // the printer object all the same, so that it reconnects.
        forgetPrinter();
    }
    std::weak_ptr<SelvoranPrinterDevice> weak = weak_from_this();
    replaceReconnectTimer(Dispatch::RunLoop::current().scheduleTimer(kReconnectPeriod, true, [weak] {
        if (auto self = weak.lock()) self->reconnecting();
    }));
}

void SelvoranPrinterDevice::reconnecting() {
    // The library runs the main run loop while it opens a printer, so a tick
    // can come while the previous attempt is still under way.
    if (_opening) return;
    connect();
}
