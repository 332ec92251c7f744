// The reader device's life: listing, connect and disconnect, the reconnect
// after a drop, the inventory poll with its watchdog, versions and settings.
#include "Sources/Reader/QRFMini.h"

#include <algorithm>
#include <utility>

#include "Quorvel/QuorvelRfidClass.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/DeviceManager.h"

namespace {

Result ok() { return PluginErrorsTable::Value(PluginErrors::kNoError); }

std::optional<std::string> noneIfEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

bool offersReaderProtocol(const EA::EAAccessory& accessory) {
    const auto& protocols = accessory.protocolStrings();
    return std::find(protocols.begin(), protocols.end(), QRFMini::kProtocol) != protocols.end();
}

// Real time allowed for the firmware wait beyond its own 5 s on the clock:
// on the virtual clock, where nobody may move the clock, it ends the wait.
constexpr Dispatch::Duration kFirmwareWaitRealGuard = std::chrono::seconds(6);

}  // namespace

QRFMini::QRFMini(std::string name, DeviceType device_type) : Device(std::move(name), device_type) {}

QRFMini::~QRFMini() {
    _timer.cancel();
    _reconnect_timer.cancel();
    removeObservers();
    if (_reader && _reader->rscSession()) _reader->QVRFIDDisconnect();
}

std::shared_ptr<QRFMini> QRFMini::init(const std::string& name, DeviceType device_type) {
    return std::make_shared<QRFMini>(name, device_type);
}

DeviceKind QRFMini::deviceKind() {
    DeviceKind kind;
    kind.type = DeviceType::QRFMini;
    kind.getAvailableDevices = &QRFMini::getAvailableDevices;
    kind.create = [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
        return QRFMini::init(name, type);
    };
    return kind;
}

Result QRFMini::getAvailableDevices() {
    std::string list;
    for (const auto& accessory : EA::EAAccessoryManager::shared().connectedAccessories()) {
        if (!offersReaderProtocol(*accessory)) continue;
        if (DeviceManager::shared().getConnectedDevice(accessory->serialNumber(), false)) continue;
        if (!list.empty()) list += "\r";
        list += accessory->serialNumber();
    }
    return {0, list};
}

// ---- connection -------------------------------------------------------------

Result QRFMini::connect() {
    std::lock_guard connection(_connection_lock);
    std::shared_ptr<QuorvelRfidClass> previous = reader();
    if (previous && previous->rscSession()) previous->QVRFIDDisconnect();

    std::shared_ptr<QuorvelRfidClass> fresh = QuorvelRfidClass::init();
    {
        std::lock_guard state(_state_lock);
        _reader = fresh;
    }
    fresh->QVRFIDConnect(_name);
    std::shared_ptr<EA::EASession> session = fresh->rscSession();
    if (!session) return PluginErrorsTable::Value(PluginErrors::kDeviceNotConnected);

    session->accessory()->setDelegate(weak_from_this());
    std::weak_ptr<QRFMini> weak = weak_from_this();
    Dispatch::Timer poll = Dispatch::RunLoop::current().scheduleTimer(kPollPeriod, true, [weak] {
        if (auto self = weak.lock()) self->readRequest();
    });
    registerObservers();
    Dispatch::Timer reconnect;
    {
        std::lock_guard state(_state_lock);
        _timer.cancel();
        _timer = poll;
        // The firmware request counts as the outstanding request: the poll
        // sends no inventory request, which would discard its answer, until
        // it is answered, and the watchdog asks for it again.
        _is_reading = true;
        _read_calls = 0;
        _firmware_pending = true;
        _firmware_retries = 0;
        reconnect = _reconnect_timer;
        _reconnect_timer = {};
    }
    fresh->QVRFIDQueryFirmwareRelease();
    _connected = true;
    reconnect.cancel();
    return ok();
}

Result QRFMini::disconnect() {
    std::lock_guard connection(_connection_lock);
    _connected = false;
    std::shared_ptr<QuorvelRfidClass> current;
    Dispatch::Timer poll, reconnect;
    {
        std::lock_guard state(_state_lock);
        poll = _timer;
        // A disconnect made by a script also ends a reconnect that an
        // earlier drop started, so the reader is not taken back behind the
        // script's back (and a later connect of the same serial number finds
        // it free). A drop starts its reconnect timer after this.
        reconnect = _reconnect_timer;
        _timer = {};
        _reconnect_timer = {};
        current = std::move(_reader);
        _reader.reset();
        _is_reading = false;
        _firmware_pending = false;
    }
    poll.cancel();
    reconnect.cancel();
    removeObservers();
    if (current && current->rscSession()) current->QVRFIDDisconnect();
    return ok();
}

void QRFMini::accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& accessory) {
    if (!accessory || accessory->serialNumber() != _name) return;
    // A device that a script disconnected holds no reader: its old
    // accessory's drop does not start a reconnect.
    if (!reader()) return;
    disconnect();
    std::weak_ptr<QRFMini> weak = weak_from_this();
    Dispatch::Timer timer = Dispatch::RunLoop::current().scheduleTimer(kReconnectPeriod, true, [weak] {
        if (auto self = weak.lock()) self->reconnecting();
    });
    Dispatch::Timer replaced;
    {
        std::lock_guard state(_state_lock);
        replaced = _reconnect_timer;
        _reconnect_timer = timer;
    }
    replaced.cancel();
}

void QRFMini::reconnecting() { connect(); }

// ---- the poll -----------------------------------------------------------------

void QRFMini::readRequest() {
    std::shared_ptr<QuorvelRfidClass> current;
    bool reopen = false;
    {
        std::lock_guard state(_state_lock);
        if (_read_calls < kWatchdogTicks) {
            if (_is_reading) {
                ++_read_calls;
                return;
            }
        } else {
            reopen = true;
        }
        current = _reader;
    }
    if (reopen) {
        // The reader left the request unanswered for 16 ticks: reopen the
        // session on the same reader object and ask again.
        std::lock_guard connection(_connection_lock);
        bool stillOurs = false;
        {
            std::lock_guard state(_state_lock);
            stillOurs = current && current == _reader && _timer.isValid();
        }
        if (stillOurs) {
            current->QVRFIDDisconnect();
            current->QVRFIDConnect(_name);
            if (auto session = current->rscSession()) session->accessory()->setDelegate(weak_from_this());
        }
        std::lock_guard state(_state_lock);
        _read_calls = 0;
        if (!stillOurs) return;
        // A reader that never gives a whole firmware answer is polled all
        // the same once the retries are spent; the firmware stays unknown.
        if (_firmware_pending && _firmware_retries++ >= kFirmwareRetries) _firmware_pending = false;
    }
    bool askFirmware = false;
    {
        std::lock_guard state(_state_lock);
        _is_reading = true;
        askFirmware = _firmware_pending;
    }
    if (!current) return;
    Dispatch::Queue::global().sync([&] {
        if (askFirmware) current->QVRFIDQueryFirmwareRelease();
        else current->QVRFIDQueryInventory(kLogicalSource, 0);
    });
}

// ---- observers ----------------------------------------------------------------

void QRFMini::registerObservers() {
    removeObservers();
    auto& center = Dispatch::NotificationCenter::defaultCenter();
    std::weak_ptr<QRFMini> weak = weak_from_this();
    auto inventory =
        center.addObserver(QVRFIDInventoryReceivedNotification, std::nullopt, [weak](const Dispatch::Notification& n) {
            if (auto self = weak.lock()) self->readResponse(n);
        });
    auto firmware = center.addObserver(QVRFIDFirmwareReleaseReceivedNotification, std::nullopt,
                                       [weak](const Dispatch::Notification& n) {
                                           if (auto self = weak.lock()) self->firmwareVersionResponse(n);
                                       });
    std::lock_guard state(_state_lock);
    _inventory_observer = inventory;
    _firmware_observer = firmware;
}

void QRFMini::removeObservers() {
    std::optional<Dispatch::NotificationCenter::Token> inventory, firmware;
    {
        std::lock_guard state(_state_lock);
        inventory = std::exchange(_inventory_observer, std::nullopt);
        firmware = std::exchange(_firmware_observer, std::nullopt);
    }
    auto& center = Dispatch::NotificationCenter::defaultCenter();
    if (inventory) center.removeObserver(*inventory);
    if (firmware) center.removeObserver(*firmware);
}

std::shared_ptr<QuorvelRfidClass> QRFMini::senderIfOwn(const Dispatch::Notification& notification) const {
    std::shared_ptr<QuorvelRfidClass> current = reader();
    if (!current || QuorvelRfidClass::readerFromNotification(notification) != current.get()) return nullptr;
    return current;
}

void QRFMini::readResponse(const Dispatch::Notification& notification) {
    std::shared_ptr<QuorvelRfidClass> sender = senderIfOwn(notification);
    if (!sender) return;
    const int status = sender->Status();
    std::vector<TagRecord> records;
    if (status == 0) {
        records = sender->TagArray();
        const int count = sender->TagNum();
        if (count >= 0 && static_cast<std::size_t>(count) < records.size())
            records.resize(static_cast<std::size_t>(count));
    }
    inventoryReceived(status, records);
}

void QRFMini::firmwareVersionResponse(const Dispatch::Notification& notification) {
    std::shared_ptr<QuorvelRfidClass> sender = senderIfOwn(notification);
    if (!sender) return;
    firmwareReceived(sender->Status(), sender->FirmwareRelease());
}

void QRFMini::firmwareReceived(int status, const std::string& release) {
    std::lock_guard state(_state_lock);
    _firmware_version = release;
    _firmware_status = status;
    if (_firmware_pending) {
        // The answer ends the outstanding request: the next tick polls.
        _firmware_pending = false;
        _is_reading = false;
        _read_calls = 0;
    }
}

// ---- versions and settings ------------------------------------------------------

Result QRFMini::getFirmwareVersion() {
    auto known = [this] {
        std::lock_guard state(_state_lock);
        return _firmware_version.has_value();
    };
    // The answer is delivered by the run loop of the thread that connected,
    // which is usually this one: wait by running it, not by sleeping.
    Dispatch::RunLoop& loop = Dispatch::RunLoop::current();
    loop.drain();
    if (!known()) {
        const auto deadline = Dispatch::Clock::now() + kFirmwareWait;
        loop.runUntil([&] { return known() || Dispatch::Clock::now() >= deadline; },
                      kFirmwareWait + kFirmwareWaitRealGuard);
    }
    std::lock_guard state(_state_lock);
    if (!_firmware_version) return PluginErrorsTable::Value(PluginErrors::kCountGetFirmwareVersion);
    // An answer that did not parse carries the parser's error text, which is
    // no release: it is the message of the failure.
    if (_firmware_status != 0) {
        if (_firmware_version->empty()) return PluginErrorsTable::Value(PluginErrors::kCountGetFirmwareVersion);
        return {PluginErrorsTable::Code(PluginErrors::kCountGetFirmwareVersion), *_firmware_version};
    }
    return {0, *_firmware_version};
}

Result QRFMini::getSoftwareVersion() { return {0, kSoftwareVersion}; }

Result QRFMini::resetQRFMini() {
    std::lock_guard state(_state_lock);
    _report_duplicates = true;
    return ok();
}

Result QRFMini::setReportDuplicates(bool report_duplicates) {
    std::lock_guard state(_state_lock);
    _report_duplicates = report_duplicates;
    return ok();
}

Result QRFMini::getReportDuplicates() {
    std::lock_guard state(_state_lock);
    return {0, _report_duplicates ? "True" : "False"};
}

Result QRFMini::resetScriptEvents() {
    std::lock_guard state(_state_lock);
    _on_tag_attached_script_name.reset();
    _on_tag_attached_file_name.reset();
    _on_tag_deattached_script_name.reset();
    _on_tag_deattached_file_name.reset();
    return ok();
}

Result QRFMini::setOnTagAttached(const std::string& script_name, const std::string& file_name) {
    std::lock_guard state(_state_lock);
    _on_tag_attached_script_name = noneIfEmpty(script_name);
    _on_tag_attached_file_name = noneIfEmpty(file_name);
    return ok();
}

Result QRFMini::setOnTagDeattached(const std::string& script_name, const std::string& file_name) {
    std::lock_guard state(_state_lock);
    _on_tag_deattached_script_name = noneIfEmpty(script_name);
    _on_tag_deattached_file_name = noneIfEmpty(file_name);
    return ok();
}

// ---- inspection -------------------------------------------------------------------

std::shared_ptr<QuorvelRfidClass> QRFMini::reader() const {
    std::lock_guard state(_state_lock);
    return _reader;
}

bool QRFMini::isReading() const {
    std::lock_guard state(_state_lock);
    return _is_reading;
}

int QRFMini::readCalls() const {
    std::lock_guard state(_state_lock);
    return _read_calls;
}

bool QRFMini::pollTimerRunning() const {
    std::lock_guard state(_state_lock);
    return _timer.isValid();
}

bool QRFMini::reconnectTimerRunning() const {
    std::lock_guard state(_state_lock);
    return _reconnect_timer.isValid();
}

std::optional<std::string> QRFMini::firmwareVersion() const {
    std::lock_guard state(_state_lock);
    return _firmware_version;
}
