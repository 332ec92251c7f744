#include "Platform/CoreBluetooth/CBPeripheral.h"

#include <algorithm>

#include "Platform/CoreBluetooth/BluetoothInternals.h"

namespace CB {

using namespace detail;

// ---- characteristic -------------------------------------------------------

CBCharacteristic::CBCharacteristic(CBUUID uuid, std::uint32_t properties, std::shared_ptr<CharacteristicCore> core)
    : uuid_(uuid), properties_(properties), core_(std::move(core)) {}
CBCharacteristic::~CBCharacteristic() = default;

std::optional<std::vector<std::uint8_t>> CBCharacteristic::value() const {
    std::lock_guard lock(air().mutex);
    return core_->value;
}

bool CBCharacteristic::isNotifying() const {
    std::lock_guard lock(air().mutex);
    return core_->notifying;
}

std::shared_ptr<CBService> CBCharacteristic::service() const { return core_->service.lock(); }

// ---- service --------------------------------------------------------------

CBService::CBService(CBUUID uuid, bool primary, std::shared_ptr<ServiceCore> core)
    : uuid_(uuid), primary_(primary), core_(std::move(core)) {}
CBService::~CBService() = default;

std::optional<std::vector<std::shared_ptr<CBCharacteristic>>> CBService::characteristics() const {
    std::lock_guard lock(air().mutex);
    return core_->characteristics;
}

std::shared_ptr<CBPeripheral> CBService::peripheral() const { return core_->peripheralObject.lock(); }

// ---- peripheral -----------------------------------------------------------

CBPeripheral::CBPeripheral(std::string identifier, std::shared_ptr<PeripheralCore> core)
    : identifier_(std::move(identifier)), core_(std::move(core)) {}
CBPeripheral::~CBPeripheral() = default;

std::optional<std::string> CBPeripheral::name() const {
    std::lock_guard lock(air().mutex);
    auto link = core_->link.lock();
    if (!link) return std::nullopt;
    return link->info.name;
}

CBPeripheralState CBPeripheral::state() const {
    std::lock_guard lock(air().mutex);
    return core_->state;
}

void CBPeripheral::setDelegate(std::weak_ptr<CBPeripheralDelegate> delegate) {
    std::lock_guard lock(air().mutex);
    core_->delegate = std::move(delegate);
}

std::shared_ptr<CBPeripheralDelegate> CBPeripheral::delegate() const {
    std::lock_guard lock(air().mutex);
    return core_->delegate.lock();
}

std::optional<std::vector<std::shared_ptr<CBService>>> CBPeripheral::services() const {
    std::lock_guard lock(air().mutex);
    return core_->services;
}

namespace {

bool wanted(const std::optional<std::vector<CBUUID>>& filter, const CBUUID& uuid) {
    if (!filter || filter->empty()) return true;
    return std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

// The characteristic as one of the peripheral's current connection, or nothing.
std::shared_ptr<PeripheralCore> ownerLocked(const CBPeripheral& peripheral,
                                            const std::shared_ptr<CBCharacteristic>& c) {
    if (!c) return nullptr;
    auto p = c->core()->peripheral.lock();
    if (!p || p != peripheral.core()) return nullptr;
    if (p->state != CBPeripheralState::Connected || c->core()->epoch != p->epoch) return nullptr;
    return p;
}

}  // namespace

void CBPeripheral::discoverServices(const std::optional<std::vector<CBUUID>>& filter) {
    std::lock_guard lock(air().mutex);
    if (core_->state != CBPeripheralState::Connected) return;
    auto link = core_->link.lock();
    if (!link) return;
    std::weak_ptr<PeripheralCore> weak = core_;
    const std::uint64_t epoch = core_->epoch;
    link->context->post(link->discoveryDelay, [weak, epoch, filter] {
        auto p = weak.lock();
        if (!p) return;
        std::lock_guard inner(air().mutex);
        auto l = p->link.lock();
        if (!l || p->state != CBPeripheralState::Connected || p->epoch != epoch) return;
        std::vector<std::shared_ptr<CBService>> known = p->services.value_or(std::vector<std::shared_ptr<CBService>>{});
        std::vector<std::shared_ptr<CBService>> listed;
        for (std::size_t i = 0; i < l->info.services.size(); ++i) {
            const auto& gatt = l->info.services[i];
            auto same = std::find_if(known.begin(), known.end(), [&](const std::shared_ptr<CBService>& s) {
                return s->core()->gattIndex == i && s->UUID() == gatt.uuid;
            });
            if (same != known.end()) {
                listed.push_back(*same);
                continue;
            }
            if (!wanted(filter, gatt.uuid)) continue;
            auto core = std::make_shared<ServiceCore>();
            core->peripheralObject = p->self;
            core->peripheral = p;
            core->epoch = epoch;
            core->gattIndex = i;
            auto service = std::make_shared<CBService>(gatt.uuid, gatt.primary, core);
            core->self = service;
            listed.push_back(service);
        }
        p->services = std::move(listed);
        postPeripheral(*p, [](const std::shared_ptr<CBPeripheral>& object, CBPeripheralDelegate& delegate) {
            delegate.peripheralDidDiscoverServices(object, std::nullopt);
        });
    });
}

void CBPeripheral::discoverCharacteristics(const std::optional<std::vector<CBUUID>>& filter,
                                           const std::shared_ptr<CBService>& service) {
    if (!service) return;
    std::lock_guard lock(air().mutex);
    if (core_->state != CBPeripheralState::Connected) return;
    if (service->core()->peripheral.lock() != core_ || service->core()->epoch != core_->epoch) return;
    auto link = core_->link.lock();
    if (!link) return;
    std::weak_ptr<PeripheralCore> weak = core_;
    std::weak_ptr<CBService> weakService = service;
    const std::uint64_t epoch = core_->epoch;
    link->context->post(link->discoveryDelay, [weak, weakService, epoch, filter] {
        auto p = weak.lock();
        auto s = weakService.lock();
        if (!p || !s) return;
        std::lock_guard inner(air().mutex);
        auto l = p->link.lock();
        if (!l || p->state != CBPeripheralState::Connected || p->epoch != epoch) return;
        // The table may have changed since the service was listed: find it again.
        const GattService* gatt = nullptr;
        auto index = s->core()->gattIndex;
        if (index < l->info.services.size() && l->info.services[index].uuid == s->UUID()) {
            gatt = &l->info.services[index];
        } else {
            for (const auto& candidate : l->info.services)
                if (candidate.uuid == s->UUID()) {
                    gatt = &candidate;
                    break;
                }
        }
        auto known = s->core()->characteristics.value_or(std::vector<std::shared_ptr<CBCharacteristic>>{});
        std::vector<std::shared_ptr<CBCharacteristic>> listed;
        if (gatt) {
            for (const auto& c : gatt->characteristics) {
                auto same = std::find_if(known.begin(), known.end(), [&](const std::shared_ptr<CBCharacteristic>& k) {
                    return k->UUID() == c.uuid && k->properties() == c.properties &&
                           std::none_of(listed.begin(), listed.end(),
                                        [&](const std::shared_ptr<CBCharacteristic>& x) { return x == k; });
                });
                if (same != known.end()) {
                    listed.push_back(*same);
                    continue;
                }
                if (!wanted(filter, c.uuid)) continue;
                auto core = std::make_shared<CharacteristicCore>();
                core->service = s;
                core->peripheral = p;
                core->epoch = epoch;
                auto object = std::make_shared<CBCharacteristic>(c.uuid, c.properties, core);
                core->self = object;
                listed.push_back(object);
            }
        }
        s->core()->characteristics = std::move(listed);
        postPeripheral(*p, [s](const std::shared_ptr<CBPeripheral>& object, CBPeripheralDelegate& delegate) {
            delegate.peripheralDidDiscoverCharacteristics(object, s, std::nullopt);
        });
    });
}

void CBPeripheral::writeValue(const std::vector<std::uint8_t>& data,
                              const std::shared_ptr<CBCharacteristic>& characteristic, CBCharacteristicWriteType type) {
    std::lock_guard lock(air().mutex);
    auto p = ownerLocked(*this, characteristic);
    if (!p) return;
    auto link = p->link.lock();
    if (!link) return;
    const auto props = characteristic->properties();
    if (type == CBCharacteristicWriteType::WithResponse) {
        if (!(props & CBCharacteristicPropertyWrite)) {
            // Refused by the peer, answered in turn with the other requests.
            std::weak_ptr<PeripheralCore> weakPeripheral = p;
            link->context->post(Dispatch::Duration::zero(), [weakPeripheral, characteristic] {
                std::lock_guard inner(air().mutex);
                if (auto peripheral = weakPeripheral.lock())
                    postPeripheral(*peripheral, [characteristic](const std::shared_ptr<CBPeripheral>& object,
                                                                 CBPeripheralDelegate& delegate) {
                        delegate.peripheralDidWriteValue(object, characteristic, Errors::writeNotPermitted());
                    });
            });
            return;
        }
    } else if (!(props & CBCharacteristicPropertyWriteWithoutResponse)) {
        return;  // the platform drops such a write
    }
    link->bytesReceived += data.size();
    std::weak_ptr<LinkCore> weakLink = link;
    std::weak_ptr<PeripheralCore> weakPeripheral = p;
    std::weak_ptr<CBCharacteristic> weakCharacteristic = characteristic;
    const std::uint64_t epoch = p->epoch;
    const CBUUID uuid = characteristic->UUID();
    link->context->post(
        Dispatch::Duration::zero(), [weakLink, weakPeripheral, weakCharacteristic, epoch, uuid, data, type] {
            auto l = weakLink.lock();
            if (!l) return;
            std::shared_ptr<PeripheralFarEnd> farEnd;
            {
                std::lock_guard inner(air().mutex);
                auto peripheral = weakPeripheral.lock();
                // A write still in flight when the link ended is lost.
                if (!peripheral || peripheral->state != CBPeripheralState::Connected || peripheral->epoch != epoch)
                    return;
                farEnd = l->farEnd.lock();
                if (type == CBCharacteristicWriteType::WithResponse) {
                    // The peer confirms the write as it takes it, before it acts on it.
                    if (auto c = weakCharacteristic.lock())
                        postPeripheral(*peripheral, [c](const std::shared_ptr<CBPeripheral>& object,
                                                        CBPeripheralDelegate& delegate) {
                            delegate.peripheralDidWriteValue(object, c, std::nullopt);
                        });
                }
            }
            if (farEnd) farEnd->written(uuid, data, type);
        });
}

void CBPeripheral::setNotifyValue(bool enabled, const std::shared_ptr<CBCharacteristic>& characteristic) {
    std::lock_guard lock(air().mutex);
    auto p = ownerLocked(*this, characteristic);
    if (!p) return;
    auto link = p->link.lock();
    if (!link) return;
    if (!(characteristic->properties() & (CBCharacteristicPropertyNotify | CBCharacteristicPropertyIndicate))) {
        std::weak_ptr<PeripheralCore> weakPeripheral = p;
        link->context->post(Dispatch::Duration::zero(), [weakPeripheral, characteristic] {
            std::lock_guard inner(air().mutex);
            if (auto peripheral = weakPeripheral.lock())
                postPeripheral(*peripheral, [characteristic](const std::shared_ptr<CBPeripheral>& object,
                                                             CBPeripheralDelegate& delegate) {
                    delegate.peripheralDidUpdateNotificationState(object, characteristic,
                                                                  Errors::requestNotSupported());
                });
        });
        return;
    }
    std::weak_ptr<LinkCore> weakLink = link;
    std::weak_ptr<PeripheralCore> weakPeripheral = p;
    std::weak_ptr<CBCharacteristic> weakCharacteristic = characteristic;
    const std::uint64_t epoch = p->epoch;
    link->context->post(Dispatch::Duration::zero(), [weakLink, weakPeripheral, weakCharacteristic, epoch, enabled] {
        auto l = weakLink.lock();
        auto c = weakCharacteristic.lock();
        if (!l || !c) return;
        std::shared_ptr<PeripheralFarEnd> farEnd;
        bool changed = false;
        {
            std::lock_guard inner(air().mutex);
            auto peripheral = weakPeripheral.lock();
            if (!peripheral || peripheral->state != CBPeripheralState::Connected || peripheral->epoch != epoch) return;
            changed = c->core()->notifying != enabled;
            c->core()->notifying = enabled;
            postPeripheral(*peripheral,
                           [c](const std::shared_ptr<CBPeripheral>& object, CBPeripheralDelegate& delegate) {
                               delegate.peripheralDidUpdateNotificationState(object, c, std::nullopt);
                           });
            farEnd = l->farEnd.lock();
        }
        if (changed && farEnd) farEnd->notificationsChanged(c->UUID(), enabled);
    });
}

}  // namespace CB
