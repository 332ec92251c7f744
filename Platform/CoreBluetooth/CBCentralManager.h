#pragma once
// Stand-in of the Bluetooth LE central manager.
//
// A manager reports its state once after it is made (Unknown until then),
// and again whenever the radio changes state. It scans, reports the
// peripherals it finds, connects them and ends their connections.
//
// Threads: every call may be made from any thread. Every delegate callback
// runs on the manager's queue (the main queue when none is given), one at a
// time and in the order the events happened; a callback still queued when
// the manager is destroyed is not delivered. The delegate is held weakly.
//
// Timing (on the Dispatch clock): a scan reports each advertising
// peripheral one advertising interval after the scan starts (or after the
// peripheral starts advertising, when later); a connect completes a short
// connect delay after it is asked for, once the peripheral is advertising;
// a connect to a peripheral out of range waits for it without a time-out,
// until it advertises or the connect is cancelled.
//
// Endings of a connection:
// - cancelPeripheralConnection: centralManagerDidDisconnectPeripheral
//   with no error (also for a connect still pending);
// - the link lost (the peripheral dropped it, went away): the same
//   callback with Errors::peripheralDisconnected();
// - the radio leaves the powered-on state: every connection and pending
//   connect ends and every scan stops without any callback but the state
//   change; the peripherals report Disconnected;
// - the manager destroyed: its scan stops and its connections end, without
//   callbacks.
#include <memory>
#include <optional>
#include <vector>

#include "Platform/CoreBluetooth/CBPeripheral.h"
#include "Platform/CoreBluetooth/CBTypes.h"
#include "Platform/CoreBluetooth/CBUUID.h"
#include "Platform/Dispatch/Dispatch.h"

namespace CB {

class CBCentralManager;

namespace detail {
struct ManagerCore;
}

class CBCentralManagerDelegate {
public:
    virtual ~CBCentralManagerDelegate() = default;
    // central.state() has changed (and once after the manager was made).
    virtual void centralManagerDidUpdateState(CBCentralManager& central) = 0;
    virtual void centralManagerDidDiscover(CBCentralManager& /*central*/,
                                           const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                           const CBAdvertisementData& /*advertisementData*/, int /*rssi*/) {}
    virtual void centralManagerDidConnect(CBCentralManager& /*central*/,
                                          const std::shared_ptr<CBPeripheral>& /*peripheral*/) {}
    virtual void centralManagerDidFailToConnect(CBCentralManager& /*central*/,
                                                const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                                const std::optional<CBError>& /*error*/) {}
    virtual void centralManagerDidDisconnectPeripheral(CBCentralManager& /*central*/,
                                                       const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                                       const std::optional<CBError>& /*error*/) {}
};

class CBCentralManager : public std::enable_shared_from_this<CBCentralManager> {
public:
    // A new manager reporting to `delegate` on `queue` (the main queue when
    // none is given). Its first state report is queued at once.
    static std::shared_ptr<CBCentralManager> create(std::weak_ptr<CBCentralManagerDelegate> delegate,
                                                    std::optional<Dispatch::Queue> queue = std::nullopt);
    ~CBCentralManager();

    // The state as last reported to the delegate (Unknown before the first report).
    CBManagerState state() const;

    // Starts (or restarts, with the new filter) a scan for peripherals that
    // advertise at least one of `services` (every peripheral when nothing or
    // an empty list is given). Ignored unless powered on.
    void scanForPeripherals(const std::optional<std::vector<CBUUID>>& services, const CBScanOptions& options = {});
    void stopScan();
    bool isScanning() const;

    // Connects the peripheral (one of this manager's). Ignored unless
    // powered on, and for a peripheral connected or connecting already.
    void connect(const std::shared_ptr<CBPeripheral>& peripheral);
    // Ends the connection, or the pending connect, to the peripheral.
    void cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral);

    void setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate);
    std::shared_ptr<CBCentralManagerDelegate> delegate() const;
    Dispatch::Queue queue() const;

    // The stand-in's own.
    explicit CBCentralManager(std::shared_ptr<detail::ManagerCore> core);
    const std::shared_ptr<detail::ManagerCore>& core() const { return core_; }
    CBCentralManager(const CBCentralManager&) = delete;
    CBCentralManager& operator=(const CBCentralManager&) = delete;

private:
    std::shared_ptr<detail::ManagerCore> core_;
};

}  // namespace CB
