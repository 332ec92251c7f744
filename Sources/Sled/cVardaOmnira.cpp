// The sled device's state, presence, connection and version queries.
#include "Sources/Sled/cVardaOmnira.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/misc/LibError.h"

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(5);
const char* const kSledName = "VardaOmnira";

// What a pending read or write asks for. Written by the calling thread
// around the read dialog, read by the delegate on the main thread.
struct SledRequest {
    std::atomic<ReadMode> readMode{ReadMode::None};
    std::atomic<ReadType> readType{ReadType::None};
    std::atomic<WriteType> writeType{WriteType::None};
    std::atomic<LockOptions> writeLock{LockOptions::None};

    std::mutex mutex;  // the fields below
    std::optional<ConvertedValue> writeValue;
    std::string lastPayload;
    std::uint64_t lastPayloadSerial = 0;  // counts the payloads stored
    std::shared_ptr<Dispatch::Semaphore> connectionSemaphore;
};

SledRequest& request() {
    static SledRequest* state = new SledRequest;  // lives for the process
    return *state;
}

}  // namespace

cVardaOmnira::cVardaOmnira(std::string name, DeviceType device_type) : Device(std::move(name), device_type) {}

cVardaOmnira::~cVardaOmnira() = default;

std::shared_ptr<cVardaOmnira> cVardaOmnira::init(const std::string& name, DeviceType device_type) {
    auto device = std::make_shared<cVardaOmnira>(name, device_type);
    device->setUp();
    return device;
}

void cVardaOmnira::setUp() {
    std::shared_ptr<Tavrix> facade = Tavrix::sharedPointer();
    if (!facade) return;
    _device = facade;
    _delegate = cVardaOmniraDelegate::init(facade, shared_from_this());
    facade->addDelegate(_delegate);
}

DeviceKind cVardaOmnira::deviceKind() {
    DeviceKind kind;
    kind.type = DeviceType::VardaOmnira;
    kind.getAvailableDevices = &cVardaOmnira::getAvailableDevices;
    kind.create = [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
        return cVardaOmnira::init(name, type);
    };
    return kind;
}

std::shared_ptr<Tavrix> cVardaOmnira::device() const { return _device; }
std::shared_ptr<cVardaOmniraDelegate> cVardaOmnira::delegate() const { return _delegate; }

Result cVardaOmnira::getAvailableDevices() {
    std::shared_ptr<Tavrix> facade = Tavrix::sharedPointer();
    if (!facade || !facade->isPresent(0)) return {0, ""};
    // A registered sled device means the sled is in use already.
    if (DeviceManager::shared().getConnectedDevice(kSledName, false)) return {0, ""};
    return {0, kSledName};
}

Result cVardaOmnira::connect() {
    // The semaphore is in place before the request goes out, so that a
    // connection completing at once signals the one this call waits on.
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    {
        std::lock_guard lock(request().mutex);
        request().connectionSemaphore = semaphore;
    }
    std::shared_ptr<Tavrix> facade = _device;
    Dispatch::Queue::main().async([self = shared_from_this(), facade] {
        if (facade) facade->connect();
    });
    if (facade && facade->connstate() == TVConnState::Connected) {
        _connected = true;
        return PluginErrorsTable::Value(PluginErrors::kNoError);
    }
    if (!semaphore->wait(kConnectTimeout))
        return {PluginErrorsTable::Code(PluginErrors::kTimeOutError), "Hardware button must be pressed"};
    _connected = true;
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result cVardaOmnira::disconnect() {
    if (_device) _device->disconnect();
    _connected = false;
    _device.reset();
    // Dropping the delegate ends its registration with the facade.
    _delegate.reset();
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result cVardaOmnira::getFirmwareVersion() {
    const int unknown = PluginErrorsTable::Code(PluginErrors::kUnknownError);
    if (!_device) return {unknown, "Error getting firmware version."};
    LibError error;
    std::optional<TavrixInfo> info = _device->getConnectedDeviceInfo(0, &error);
    if (!info) return {unknown, error.message};
    // The facade reports a revision the sled did not give as "".
    if (info->firmwareRevision.empty()) return {unknown, "Error getting firmware version."};
    return {0, info->firmwareRevision};
}

Result cVardaOmnira::getSoftwareVersion() {
    if (!_device) return {PluginErrorsTable::Code(PluginErrors::kUnknownError), "Internal error. Device not set"};
    return {0, std::to_string(_device->sdkVersion())};
}

// Class-level state.

ReadMode cVardaOmnira::readMode() { return request().readMode.load(); }
ReadType cVardaOmnira::readType() { return request().readType.load(); }
WriteType cVardaOmnira::writeType() { return request().writeType.load(); }
LockOptions cVardaOmnira::writeLock() { return request().writeLock.load(); }

std::optional<ConvertedValue> cVardaOmnira::writeValue() {
    std::lock_guard lock(request().mutex);
    return request().writeValue;
}

std::string cVardaOmnira::lastPayload() {
    std::lock_guard lock(request().mutex);
    return request().lastPayload;
}

std::uint64_t cVardaOmnira::setLastPayload(const std::string& payload) {
    std::lock_guard lock(request().mutex);
    // A payload may hold card data: it is not left behind in freed memory.
    CommonCrypto::wipe(request().lastPayload);
    request().lastPayload = payload;
    return ++request().lastPayloadSerial;
}

std::uint64_t cVardaOmnira::lastPayloadSerial() {
    std::lock_guard lock(request().mutex);
    return request().lastPayloadSerial;
}

void cVardaOmnira::clearLastPayload(std::uint64_t serial) {
    std::lock_guard lock(request().mutex);
    if (request().lastPayloadSerial != serial) return;
    CommonCrypto::wipe(request().lastPayload);
}

void cVardaOmnira::signalConnection() {
    std::shared_ptr<Dispatch::Semaphore> semaphore;
    {
        std::lock_guard lock(request().mutex);
        semaphore = request().connectionSemaphore;
    }
    if (semaphore) semaphore->signal();
}

void cVardaOmnira::withdrawRequest() {
    request().readMode = ReadMode::None;
    request().readType = ReadType::None;
}

void cVardaOmnira::recordRead(ReadMode read_mode, ReadType read_type) {
    request().readType = read_type;
    request().readMode = read_mode;
}

void cVardaOmnira::recordWrite(WriteType write_type, const ConvertedValue& value, LockOptions lock) {
    request().readMode = ReadMode::Write;
    request().readType = ReadType::RFID;
    request().writeType = write_type;
    {
        std::lock_guard guard(request().mutex);
        request().writeValue = value;
    }
    request().writeLock = lock;
}

void cVardaOmnira::withdrawWrite() {
    withdrawRequest();
    request().writeLock = LockOptions::None;
}

void cVardaOmnira::resetClassStateForTesting() {
    withdrawWrite();
    request().writeType = WriteType::None;
    std::lock_guard lock(request().mutex);
    request().writeValue.reset();
    CommonCrypto::wipe(request().lastPayload);
    request().connectionSemaphore.reset();
}
