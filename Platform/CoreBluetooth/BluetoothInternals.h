#pragma once
// Shared state of the Bluetooth LE stand-in. One lock (Air::mutex) guards
// every field below; it is never held while a delegate, a far end or other
// outside code runs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Platform/CoreBluetooth/CBCentralManager.h"
#include "Platform/CoreBluetooth/CBPeripheral.h"
#include "Platform/CoreBluetooth/CBSimulation.h"
#include "Platform/Dispatch/Dispatch.h"

namespace CB::detail {

// Work items run one at a time in the order they fall due (ties in the
// order they were posted), on the global queue.
class SerialContext : public std::enable_shared_from_this<SerialContext> {
public:
    void post(Dispatch::Duration delay, std::function<void()> work);

private:
    void drain();
    std::mutex mutex_;
    std::map<std::pair<Dispatch::Clock::time_point, std::uint64_t>, std::function<void()>> items_;
    std::uint64_t sequence_ = 0;
    bool running_ = false;
};

struct ManagerCore;
struct LinkCore;
std::shared_ptr<SerialContext> airContext();

struct CharacteristicCore {
    std::weak_ptr<CBCharacteristic> self;
    std::weak_ptr<CBService> service;
    std::weak_ptr<PeripheralCore> peripheral;
    std::uint64_t epoch = 0;  // the connection it was discovered on
    std::optional<std::vector<std::uint8_t>> value;
    bool notifying = false;
};

struct ServiceCore {
    std::weak_ptr<CBService> self;
    std::weak_ptr<CBPeripheral> peripheralObject;
    std::weak_ptr<PeripheralCore> peripheral;
    std::uint64_t epoch = 0;
    std::size_t gattIndex = 0;  // its place in the link's table when discovered
    std::optional<std::vector<std::shared_ptr<CBCharacteristic>>> characteristics;
};

struct PeripheralCore {
    std::weak_ptr<CBPeripheral> self;
    std::weak_ptr<ManagerCore> manager;
    std::weak_ptr<LinkCore> link;
    std::weak_ptr<CBPeripheralDelegate> delegate;
    CBPeripheralState state = CBPeripheralState::Disconnected;
    std::uint64_t epoch = 0;         // counts connections
    std::uint64_t connectToken = 0;  // the connect request now pending
    std::optional<std::vector<std::shared_ptr<CBService>>> services;
};

struct ManagerCore {
    std::weak_ptr<CBCentralManager> self;
    Dispatch::Queue queue = Dispatch::Queue::main();
    std::weak_ptr<CBCentralManagerDelegate> delegate;
    bool alive = true;
    CBManagerState reported = CBManagerState::Unknown;
    bool scanning = false;
    std::optional<std::vector<CBUUID>> filter;
    bool allowDuplicates = false;
    std::uint64_t scanGeneration = 0;
    std::set<std::uint64_t> reportedLinks;                               // this scan, without duplicates
    std::map<std::uint64_t, std::shared_ptr<CBPeripheral>> peripherals;  // by link id
};

struct LinkCore {
    std::uint64_t id = 0;
    std::string identifier;
    PeripheralInfo info;
    std::weak_ptr<PeripheralFarEnd> farEnd;
    bool onAir = true;  // false once the link object is gone
    bool advertisingEnabled = false;
    bool advertisingNow = false;
    std::uint64_t advertisingGeneration = 0;
    std::vector<std::weak_ptr<PeripheralCore>> connections;
    std::vector<std::weak_ptr<PeripheralCore>> pending;
    Dispatch::Duration connectDelay = std::chrono::milliseconds(20);
    Dispatch::Duration discoveryDelay = Dispatch::Duration::zero();
    bool connectFails = false;
    std::uint64_t bytesReceived = 0;
    // Shared by every link, so that events due at the same time happen in the
    // order they were asked for, whichever peripheral they concern.
    std::shared_ptr<SerialContext> context = airContext();
};

// Everything on the air: the radio, the managers and the links.
struct Air {
    std::mutex mutex;
    CBManagerState radio = CBManagerState::PoweredOn;
    std::vector<std::weak_ptr<ManagerCore>> managers;
    std::vector<std::weak_ptr<LinkCore>> links;
    std::uint64_t nextLinkId = 1;
    std::uint64_t nextToken = 1;
};
Air& air();

// Helpers; the ones named *Locked expect Air::mutex held.

// Posts a manager callback; dropped when the manager or its delegate is gone
// by the time it runs.
void postManager(ManagerCore& manager, std::function<void(CBCentralManager&, CBCentralManagerDelegate&)> call);
// Posts a peripheral callback on its manager's queue; `before` runs under the
// lock just before the delegate is looked up (used to set a value).
void postPeripheral(PeripheralCore& peripheral,
                    std::function<void(const std::shared_ptr<CBPeripheral>&, CBPeripheralDelegate&)> call,
                    std::function<void()> before = {});

// Ends a connection or a pending connect of `peripheral`: the link forgets
// it, its objects are invalidated. Answers true when it was connected and
// the link has no connection left (the far end is then told, by the caller,
// through notifyFarEndDisconnected).
bool endConnectionLocked(PeripheralCore& peripheral);
void notifyFarEndDisconnected(const std::shared_ptr<LinkCore>& link);
// Recomputes whether the link is on the air; on the change to advertising
// it schedules reports to scanning managers and pending connects.
void updateAdvertisingLocked(const std::shared_ptr<LinkCore>& link);
void scheduleReportLocked(const std::shared_ptr<ManagerCore>& manager, const std::shared_ptr<LinkCore>& link,
                          Dispatch::Duration delay);
void scheduleConnectLocked(const std::shared_ptr<LinkCore>& link, const std::shared_ptr<PeripheralCore>& peripheral);
std::shared_ptr<CBPeripheral> peripheralForLocked(const std::shared_ptr<ManagerCore>& manager,
                                                  const std::shared_ptr<LinkCore>& link);
bool matchesFilterLocked(const ManagerCore& manager, const LinkCore& link);

}  // namespace CB::detail
