#pragma once
// Stand-in of a remote peripheral as a central manager sees it, with its
// services and characteristics.
//
// Objects: a central manager makes one CBPeripheral per simulated device and
// hands out the same object every time it reports that device. Services and
// characteristics are made by discovery; they belong to one connection: a
// disconnection empties services() and the objects of that connection no
// longer take writes or notification requests (discover again after a
// reconnect, as on the phone).
//
// Threads: every call may be made from any thread. Every delegate callback
// runs on the queue of the central manager the peripheral came from (the
// main queue unless the manager was given another), one at a time and in
// the order the events happened. The delegate is held weakly.
//
// Calls on a peripheral that is not connected (discovery, writes,
// notification requests) are ignored, as the platform ignores them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreBluetooth/CBTypes.h"
#include "Platform/CoreBluetooth/CBUUID.h"

namespace CB {

class CBPeripheral;
class CBService;
class CBCharacteristic;

namespace detail {
struct PeripheralCore;
struct ServiceCore;
struct CharacteristicCore;
}  // namespace detail

class CBPeripheralDelegate {
public:
    virtual ~CBPeripheralDelegate() = default;
    // Services listed: peripheral.services() holds them.
    virtual void peripheralDidDiscoverServices(const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                               const std::optional<CBError>& /*error*/) {}
    // Characteristics of `service` listed: service.characteristics() holds them.
    virtual void peripheralDidDiscoverCharacteristics(const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                                      const std::shared_ptr<CBService>& /*service*/,
                                                      const std::optional<CBError>& /*error*/) {}
    // A notification (or indication) arrived: characteristic.value() is its value.
    virtual void peripheralDidUpdateValue(const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                          const std::shared_ptr<CBCharacteristic>& /*characteristic*/,
                                          const std::optional<CBError>& /*error*/) {}
    // A write with response was confirmed (or refused, with the error).
    virtual void peripheralDidWriteValue(const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                         const std::shared_ptr<CBCharacteristic>& /*characteristic*/,
                                         const std::optional<CBError>& /*error*/) {}
    // setNotifyValue took effect (or was refused: the characteristic can
    // neither notify nor indicate).
    virtual void peripheralDidUpdateNotificationState(const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                                      const std::shared_ptr<CBCharacteristic>& /*characteristic*/,
                                                      const std::optional<CBError>& /*error*/) {}
};

class CBCharacteristic {
public:
    const CBUUID& UUID() const { return uuid_; }
    std::uint32_t properties() const { return properties_; }
    // The value of the latest notification delivered (inside
    // peripheralDidUpdateValue: the value of that notification); nothing
    // before the first.
    std::optional<std::vector<std::uint8_t>> value() const;
    bool isNotifying() const;
    // The service it belongs to (nothing once that is gone).
    std::shared_ptr<CBService> service() const;

    // Made by discovery, not by the app.
    CBCharacteristic(CBUUID uuid, std::uint32_t properties, std::shared_ptr<detail::CharacteristicCore> core);
    ~CBCharacteristic();
    CBCharacteristic(const CBCharacteristic&) = delete;
    CBCharacteristic& operator=(const CBCharacteristic&) = delete;
    const std::shared_ptr<detail::CharacteristicCore>& core() const { return core_; }

private:
    const CBUUID uuid_;
    const std::uint32_t properties_;
    const std::shared_ptr<detail::CharacteristicCore> core_;
};

class CBService {
public:
    const CBUUID& UUID() const { return uuid_; }
    bool isPrimary() const { return primary_; }
    // Nothing until discoverCharacteristics for this service has answered.
    std::optional<std::vector<std::shared_ptr<CBCharacteristic>>> characteristics() const;
    std::shared_ptr<CBPeripheral> peripheral() const;

    // Made by discovery, not by the app.
    CBService(CBUUID uuid, bool primary, std::shared_ptr<detail::ServiceCore> core);
    ~CBService();
    CBService(const CBService&) = delete;
    CBService& operator=(const CBService&) = delete;
    const std::shared_ptr<detail::ServiceCore>& core() const { return core_; }

private:
    const CBUUID uuid_;
    const bool primary_;
    const std::shared_ptr<detail::ServiceCore> core_;
};

class CBPeripheral : public std::enable_shared_from_this<CBPeripheral> {
public:
    // Stable for one simulated device (the same in every central manager).
    const std::string& identifier() const { return identifier_; }
    // The advertised name; nothing for a device that advertises none.
    std::optional<std::string> name() const;
    CBPeripheralState state() const;

    void setDelegate(std::weak_ptr<CBPeripheralDelegate> delegate);
    std::shared_ptr<CBPeripheralDelegate> delegate() const;

    // Lists the services (all, or those whose UUID is in `services`), then
    // peripheralDidDiscoverServices.
    void discoverServices(const std::optional<std::vector<CBUUID>>& services = std::nullopt);
    // Nothing until discoverServices has answered on this connection.
    std::optional<std::vector<std::shared_ptr<CBService>>> services() const;
    // Lists the characteristics of `service` (all, or those in
    // `characteristics`), then peripheralDidDiscoverCharacteristics.
    void discoverCharacteristics(const std::optional<std::vector<CBUUID>>& characteristics,
                                 const std::shared_ptr<CBService>& service);

    // Writes `data` to the characteristic. WithResponse: peripheralDidWriteValue
    // follows (with an error when the characteristic does not allow writes).
    // WithoutResponse: no confirmation; dropped when the characteristic does
    // not allow writes without response.
    void writeValue(const std::vector<std::uint8_t>& data, const std::shared_ptr<CBCharacteristic>& characteristic,
                    CBCharacteristicWriteType type);
    // Switches notifications on or off; peripheralDidUpdateNotificationState follows.
    void setNotifyValue(bool enabled, const std::shared_ptr<CBCharacteristic>& characteristic);

    // Made by a central manager, not by the app.
    CBPeripheral(std::string identifier, std::shared_ptr<detail::PeripheralCore> core);
    ~CBPeripheral();
    CBPeripheral(const CBPeripheral&) = delete;
    CBPeripheral& operator=(const CBPeripheral&) = delete;
    const std::shared_ptr<detail::PeripheralCore>& core() const { return core_; }

private:
    const std::string identifier_;
    const std::shared_ptr<detail::PeripheralCore> core_;
};

}  // namespace CB
