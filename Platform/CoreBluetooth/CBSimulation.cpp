/*
 * Drives the device side of the simulated Bluetooth: the radio's state, and links that advertise,
 * notify and lose connections. The radio state and the lists of managers and links sit in air(),
 * guarded by one mutex that also covers the links' own fields; the functions whose names end in
 * Locked run with it already held. Central delegates are reached through posted callbacks, while a
 * far end is told of a disconnection only after the mutex is released. Delayed link operations
 * hold the link's core weakly and do nothing if it is gone when they fall due.
 */
#include "Platform/CoreBluetooth/CBSimulation.h"

#include <algorithm>
#include <cstdio>

#include "Platform/CoreBluetooth/BluetoothInternals.h"

namespace CB {

using namespace detail;

// ---- radio ----------------------------------------------------------------

void Radio::setState(CBManagerState state) {
    // Filled under the lock and used after it; the strong pointers keep each link core alive until
    // its far end has been told.
    std::vector<std::shared_ptr<LinkCore>> lastGone;
    {
        std::lock_guard lock(air().mutex);
        // Setting the state the radio already has produces no callback and ends nothing.
        if (air().radio == state) return;
        air().radio = state;
        const bool on = state == CBManagerState::PoweredOn;
        for (auto& weak : air().managers) {
            auto m = weak.lock();
            if (!m || !m->alive) continue;
            if (!on) {
                // Everything of the radio ends at once; only the state is reported.
                m->scanning = false;
                ++m->scanGeneration;
                for (auto& [id, peripheral] : m->peripherals) {
                    auto& p = *peripheral->core();
                    // Any state other than Disconnected is ended, so this reaches further than
                    // dropConnectionsLocked(), which only walks a link's connections.
                    if (p.state == CBPeripheralState::Disconnected) continue;
                    if (endConnectionLocked(p))
                        if (auto link = p.link.lock()) lastGone.push_back(link);
                }
            }
            postManager(*m, [state](CBCentralManager& central, CBCentralManagerDelegate& delegate) {
                {
                    // The manager's reported state changes on delivery, not when the radio
                    // changes. If the radio goes off and on before either callback runs, the first
                    // still reports off although air().radio is already on. The lock is released
                    // before the delegate runs, so the delegate can call functions that take it,
                    // such as Radio::state().
                    std::lock_guard inner(air().mutex);
                    central.core()->reported = state;
                }
                delegate.centralManagerDidUpdateState(central);
            });
        }
        // Runs after the connections have ended, and for links without connections too, since the
        // radio state has changed for all of them.
        for (auto& weak : air().links)
            if (auto link = weak.lock()) updateAdvertisingLocked(link);
    }
    for (auto& link : lastGone) notifyFarEndDisconnected(link);
}

CBManagerState Radio::state() {
    std::lock_guard lock(air().mutex);
    return air().radio;
}

std::size_t Radio::managerCount() {
    std::lock_guard lock(air().mutex);
    // Counted one by one because the list may still hold entries that have expired or are no
    // longer alive.
    return static_cast<std::size_t>(
        std::count_if(air().managers.begin(), air().managers.end(), [](const std::weak_ptr<ManagerCore>& w) {
            auto m = w.lock();
            return m && m->alive;
        }));
}

// ---- peripheral link ------------------------------------------------------

namespace {

std::string identifierFor(std::uint64_t id) {
    // The id fills the last group as at least twelve hex digits: id 26 gives
    // 00000000-0000-4000-8000-00000000001A, which is 36 characters plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llX", static_cast<unsigned long long>(id));
    return text;
}

// Ends every connection of the link as a lost link; answers whether any ended.
bool dropConnectionsLocked(const std::shared_ptr<LinkCore>& link) {
    // Works on strong copies, so the walk does not depend on link->connections staying unchanged
    // while connections are ended.
    std::vector<std::shared_ptr<PeripheralCore>> connected;
    for (auto& weak : link->connections)
        if (auto p = weak.lock()) connected.push_back(p);
    for (auto& p : connected) {
        endConnectionLocked(*p);
        auto manager = p->manager.lock();
        auto object = p->self.lock();
        // With the manager or the peripheral object gone there is nobody to tell, but the
        // connection has ended all the same.
        if (manager && object)
            postManager(*manager, [object](CBCentralManager& central, CBCentralManagerDelegate& delegate) {
                delegate.centralManagerDidDisconnectPeripheral(central, object, Errors::peripheralDisconnected());
            });
    }
    link->connections.clear();
    // Must follow the clear: a link that is silent while connected can only resume once no
    // connection is listed.
    updateAdvertisingLocked(link);
    return !connected.empty();
}

// Delivers one notification; answers whether a central took it.
bool notifyLocked(const std::shared_ptr<LinkCore>& link, const CBUUID& uuid, const std::vector<std::uint8_t>& value) {
    bool taken = false;
    for (auto& weak : link->connections) {
        auto p = weak.lock();
        // Services are unset until discovery has answered, so such a connection cannot have
        // subscribed yet.
        if (!p || !p->services) continue;
        std::shared_ptr<CBCharacteristic> target;
        for (auto& service : *p->services) {
            if (!service->core()->characteristics) continue;
            // The epoch test passes over characteristic objects that belong to an earlier
            // connection of the same peripheral.
            for (auto& c : *service->core()->characteristics)
                if (c->UUID() == uuid && c->core()->notifying && c->core()->epoch == p->epoch) {
                    // The first match ends the search, so a central gets the value once even if
                    // the UUID appears in two services.
                    target = c;
                    break;
                }
            if (target) break;
        }
        if (!target) continue;
        // Means the value was queued for a central, not that its delegate has already seen it.
        taken = true;
        std::weak_ptr<CBCharacteristic> weakTarget = target;
        postPeripheral(
            *p,
            [target](const std::shared_ptr<CBPeripheral>& object, CBPeripheralDelegate& delegate) {
                delegate.peripheralDidUpdateValue(object, target, std::nullopt);
            },
            [weakTarget, value] {
                // The value is stored at delivery, not when sent. With {1} and {2} queued
                // together, storing at once would make the callback for {1} read {2}.
                if (auto c = weakTarget.lock()) c->core()->value = value;
            });
    }
    return taken;
}

}  // namespace

PeripheralLink::PeripheralLink(std::shared_ptr<LinkCore> core) : core_(std::move(core)) {}

std::shared_ptr<PeripheralLink> PeripheralLink::create(PeripheralInfo info, std::weak_ptr<PeripheralFarEnd> farEnd) {
    auto core = std::make_shared<LinkCore>();
    core->info = std::move(info);
    core->farEnd = std::move(farEnd);
    {
        // The id is taken under the lock, so links created on different threads get different
        // identifiers.
        std::lock_guard lock(air().mutex);
        core->id = air().nextLinkId++;
        core->identifier = identifierFor(core->id);
        // Expired entries are swept whenever a link is added, which keeps the list from growing
        // with dead ones.
        std::erase_if(air().links, [](const std::weak_ptr<LinkCore>& w) { return w.expired(); });
        air().links.push_back(core);
    }
    return std::make_shared<PeripheralLink>(core);
}

PeripheralLink::~PeripheralLink() {
    std::lock_guard lock(air().mutex);
    // Both flags are cleared first because dropConnectionsLocked() re-evaluates advertising once
    // the connections are gone.
    core_->onAir = false;
    core_->advertisingEnabled = false;
    dropConnectionsLocked(core_);
    std::erase_if(air().links, [this](const std::weak_ptr<LinkCore>& w) {
        auto l = w.lock();
        return !l || l == core_;
    });
}

std::string PeripheralLink::identifier() const { return core_->identifier; }

void PeripheralLink::startAdvertising(Dispatch::Duration delay) {
    std::weak_ptr<LinkCore> weak = core_;
    // A pending start is not cancelled by a stop: start with 100 ms, stop at once, and advertising
    // is still enabled at 100 ms.
    auto act = [weak] {
        auto l = weak.lock();
        if (!l) return;
        std::lock_guard lock(air().mutex);
        l->advertisingEnabled = true;
        updateAdvertisingLocked(l);
    };
    // A zero or negative delay acts on the calling thread before returning. The action takes the
    // mutex itself, so the caller must not hold it.
    if (delay <= Dispatch::Duration::zero()) act();
    else core_->context->post(delay, act);
}

void PeripheralLink::stopAdvertising(Dispatch::Duration delay) {
    std::weak_ptr<LinkCore> weak = core_;
    auto act = [weak] {
        auto l = weak.lock();
        if (!l) return;
        std::lock_guard lock(air().mutex);
        l->advertisingEnabled = false;
        updateAdvertisingLocked(l);
    };
    if (delay <= Dispatch::Duration::zero()) act();
    else core_->context->post(delay, act);
}

bool PeripheralLink::advertisingEnabled() const {
    std::lock_guard lock(air().mutex);
    return core_->advertisingEnabled;
}

bool PeripheralLink::advertising() const {
    std::lock_guard lock(air().mutex);
    return core_->advertisingNow;
}

void PeripheralLink::setName(std::optional<std::string> name) {
    std::lock_guard lock(air().mutex);
    core_->info.name = std::move(name);
}

void PeripheralLink::setAdvertisedServices(std::vector<CBUUID> services) {
    std::lock_guard lock(air().mutex);
    core_->info.advertisedServices = std::move(services);
}

void PeripheralLink::setServices(std::vector<GattService> services) {
    std::lock_guard lock(air().mutex);
    core_->info.services = std::move(services);
}

PeripheralInfo PeripheralLink::info() const {
    std::lock_guard lock(air().mutex);
    // A copy; editing it does not change the link.
    return core_->info;
}

std::size_t PeripheralLink::connectionCount() const {
    std::lock_guard lock(air().mutex);
    return static_cast<std::size_t>(std::count_if(core_->connections.begin(), core_->connections.end(),
                                                  [](const std::weak_ptr<PeripheralCore>& w) { return !w.expired(); }));
}

bool PeripheralLink::subscribed(const CBUUID& characteristic) const {
    std::lock_guard lock(air().mutex);
    for (auto& weak : core_->connections) {
        auto p = weak.lock();
        if (!p || !p->services) continue;
        for (auto& service : *p->services) {
            if (!service->core()->characteristics) continue;
            for (auto& c : *service->core()->characteristics)
                if (c->UUID() == characteristic && c->core()->notifying) return true;
        }
    }
    return false;
}

bool PeripheralLink::notify(const CBUUID& characteristic, std::vector<std::uint8_t> value, Dispatch::Duration delay) {
    if (delay <= Dispatch::Duration::zero()) {
        std::lock_guard lock(air().mutex);
        return notifyLocked(core_, characteristic, value);
    }
    // Subscribers are looked up when the value goes out: with a 50 ms delay, a central that
    // subscribes at 30 ms still receives it.
    std::weak_ptr<LinkCore> weak = core_;
    core_->context->post(delay, [weak, characteristic, value = std::move(value)] {
        auto l = weak.lock();
        if (!l) return;
        std::lock_guard lock(air().mutex);
        notifyLocked(l, characteristic, value);
    });
    return true;
}

void PeripheralLink::dropLink(Dispatch::Duration delay) {
    std::weak_ptr<LinkCore> weak = core_;
    auto act = [weak] {
        auto l = weak.lock();
        if (!l) return;
        bool dropped = false;
        {
            std::lock_guard lock(air().mutex);
            dropped = dropConnectionsLocked(l);
        }
        // Told outside the lock, and only if a connection really ended; dropping an unconnected
        // link is silent.
        if (dropped) notifyFarEndDisconnected(l);
    };
    if (delay <= Dispatch::Duration::zero()) act();
    else core_->context->post(delay, act);
}

void PeripheralLink::run(std::function<void()> work, Dispatch::Duration delay) {
    // Goes through the context even with no delay, so the work never runs inside this call as an
    // undelayed dropLink() does.
    core_->context->post(delay, std::move(work));
}

void PeripheralLink::setConnectDelay(Dispatch::Duration delay) {
    std::lock_guard lock(air().mutex);
    // Negative delays become zero: -5 ms is stored as 0.
    core_->connectDelay = std::max(delay, Dispatch::Duration::zero());
}

void PeripheralLink::setDiscoveryDelay(Dispatch::Duration delay) {
    std::lock_guard lock(air().mutex);
    core_->discoveryDelay = std::max(delay, Dispatch::Duration::zero());
}

void PeripheralLink::setConnectFails(bool fails) {
    std::lock_guard lock(air().mutex);
    core_->connectFails = fails;
}

std::uint64_t PeripheralLink::bytesReceived() const {
    std::lock_guard lock(air().mutex);
    return core_->bytesReceived;
}

}  // namespace CB
