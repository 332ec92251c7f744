#pragma once
// The simulator's side of the Bluetooth LE stand-in: the phone's radio, and
// the links through which simulated peripherals advertise, are connected,
// receive writes and send notifications.
//
// A simulated device implements PeripheralFarEnd and owns a PeripheralLink.
// Everything the link hands to the far end (writes, connections, ends of
// connections, notification requests) and every work item given to run()
// runs on one serial context (shared by all links), on the global queue, one
// item at a time in order; items due at the same time run in the order they
// were asked for. Delays are measured on the Dispatch clock, so on the
// virtual clock they pass with Clock::advance(). Link calls may come from
// any thread, the far end's own callbacks included.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/CoreBluetooth/CBTypes.h"
#include "Platform/CoreBluetooth/CBUUID.h"
#include "Platform/Dispatch/Dispatch.h"

namespace CB {

namespace detail {
struct LinkCore;
}

// The phone's Bluetooth radio. Powered on at start.
class Radio {
public:
    // Every central manager reports the new state. Leaving PoweredOn ends
    // every connection and scan (see CBCentralManager.h).
    static void setState(CBManagerState state);
    static void setPoweredOn(bool on) { setState(on ? CBManagerState::PoweredOn : CBManagerState::PoweredOff); }
    static CBManagerState state();
    static bool poweredOn() { return state() == CBManagerState::PoweredOn; }
    // Central managers alive now.
    static std::size_t managerCount();
};

// One characteristic and one service of a simulated GATT table.
struct GattCharacteristic {
    CBUUID uuid;
    std::uint32_t properties = 0;  // CBCharacteristicProperties bits
};
struct GattService {
    CBUUID uuid;
    std::vector<GattCharacteristic> characteristics;
    bool primary = true;
};

struct PeripheralInfo {
    std::optional<std::string> name;  // advertised name; nothing: none
    std::vector<CBUUID> advertisedServices;
    std::vector<GattService> services;  // the GATT table
    int rssi = -55;
    Dispatch::Duration advertisingInterval = std::chrono::milliseconds(100);
    // false (the default): the peripheral stops advertising while a central
    // is connected, as a peripheral that takes one connection does.
    bool advertiseWhileConnected = false;
};

class PeripheralFarEnd {
public:
    virtual ~PeripheralFarEnd() = default;
    // A central wrote `bytes` to the characteristic, in write order.
    virtual void written(const CBUUID& characteristic, std::span<const std::uint8_t> bytes,
                         CBCharacteristicWriteType type) = 0;
    // The first central connected / the last connection ended (whatever ended it).
    virtual void centralConnected() {}
    virtual void centralDisconnected() {}
    // A central switched notifications for the characteristic on or off.
    virtual void notificationsChanged(const CBUUID& /*characteristic*/, bool /*enabled*/) {}
};

class PeripheralLink : public std::enable_shared_from_this<PeripheralLink> {
public:
    // A link on the air, not advertising yet. The far end is held weakly (it
    // normally owns the link).
    static std::shared_ptr<PeripheralLink> create(PeripheralInfo info, std::weak_ptr<PeripheralFarEnd> farEnd);
    // Destroying the link takes the peripheral off the air: advertising
    // stops and its connections end as a lost link.
    ~PeripheralLink();

    // The identifier its CBPeripheral objects carry.
    std::string identifier() const;

    // With a delay, both act later on the clock.
    void startAdvertising(Dispatch::Duration delay = Dispatch::Duration::zero());
    void stopAdvertising(Dispatch::Duration delay = Dispatch::Duration::zero());
    // Advertising was started and not stopped (the peripheral may still be
    // silent while connected; see advertiseWhileConnected).
    bool advertisingEnabled() const;
    // On the air now: enabled, and not held back by a connection.
    bool advertising() const;

    // Take effect for the next report and the next discovery.
    void setName(std::optional<std::string> name);
    void setAdvertisedServices(std::vector<CBUUID> services);
    void setServices(std::vector<GattService> services);
    PeripheralInfo info() const;

    // Connections now (one per central manager connected).
    std::size_t connectionCount() const;
    bool connected() const { return connectionCount() > 0; }
    // A connected central has switched notifications on for the characteristic.
    bool subscribed(const CBUUID& characteristic) const;

    // Sends one notification holding exactly `value` on the characteristic to
    // every connected central that switched notifications on for it. With a
    // delay the value goes out later (and is lost when nobody takes it then).
    // Immediate sends answer whether a central took the value; delayed ones
    // answer true.
    bool notify(const CBUUID& characteristic, std::vector<std::uint8_t> value,
                Dispatch::Duration delay = Dispatch::Duration::zero());

    // Drops every connection as a lost link (the centrals see
    // Errors::peripheralDisconnected()). Pending connects stay pending.
    void dropLink(Dispatch::Duration delay = Dispatch::Duration::zero());

    // Runs `work` on the far-end context, after `delay` on the clock.
    void run(std::function<void()> work, Dispatch::Duration delay = Dispatch::Duration::zero());

    // Faults and timing.
    // Time from a connect (of an advertising peripheral) to didConnect; default 20 ms.
    void setConnectDelay(Dispatch::Duration delay);
    // Time each service or characteristic discovery takes to answer; default 0.
    void setDiscoveryDelay(Dispatch::Duration delay);
    // While set, connects end in centralManagerDidFailToConnect with Errors::connectionFailed().
    void setConnectFails(bool fails);

    // Total bytes centrals wrote to this link.
    std::uint64_t bytesReceived() const;

    PeripheralLink(const PeripheralLink&) = delete;
    PeripheralLink& operator=(const PeripheralLink&) = delete;

    // The stand-in's own.
    explicit PeripheralLink(std::shared_ptr<detail::LinkCore> core);
    const std::shared_ptr<detail::LinkCore>& core() const { return core_; }

private:
    std::shared_ptr<detail::LinkCore> core_;
};

}  // namespace CB
