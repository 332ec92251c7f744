#include "Platform/CoreBluetooth/CBCentralManager.h"

#include <algorithm>

#include "Platform/CoreBluetooth/BluetoothInternals.h"

namespace CB {
namespace detail {

Air& air() {
    static Air* instance = new Air();  // outlives every static user
    return *instance;
}

std::shared_ptr<SerialContext> airContext() {
    static auto* context = new std::shared_ptr<SerialContext>(std::make_shared<SerialContext>());
    return *context;
}

void SerialContext::post(Dispatch::Duration delay, std::function<void()> work) {
    if (delay < Dispatch::Duration::zero()) delay = Dispatch::Duration::zero();
    {
        std::lock_guard lock(mutex_);
        items_.emplace(std::make_pair(Dispatch::Clock::now() + delay, sequence_++), std::move(work));
    }
    std::weak_ptr<SerialContext> weak = weak_from_this();
    auto run = [weak] {
        if (auto self = weak.lock()) self->drain();
    };
    if (delay == Dispatch::Duration::zero()) Dispatch::Queue::global().async(std::move(run));
    else Dispatch::Queue::global().after(delay, std::move(run));
}

void SerialContext::drain() {
    std::unique_lock lock(mutex_);
    if (running_) return;
    running_ = true;
    while (!items_.empty() && items_.begin()->first.first <= Dispatch::Clock::now()) {
        auto work = std::move(items_.begin()->second);
        items_.erase(items_.begin());
        lock.unlock();
        work();
        lock.lock();
    }
    running_ = false;
}

void postManager(ManagerCore& manager, std::function<void(CBCentralManager&, CBCentralManagerDelegate&)> call) {
    std::weak_ptr<CBCentralManager> weak = manager.self;
    manager.queue.async([weak, call = std::move(call)] {
        auto central = weak.lock();
        if (!central) return;
        std::shared_ptr<CBCentralManagerDelegate> delegate;
        {
            std::lock_guard lock(air().mutex);
            if (!central->core()->alive) return;
            delegate = central->core()->delegate.lock();
        }
        if (delegate) call(*central, *delegate);
    });
}

void postPeripheral(PeripheralCore& peripheral,
                    std::function<void(const std::shared_ptr<CBPeripheral>&, CBPeripheralDelegate&)> call,
                    std::function<void()> before) {
    auto manager = peripheral.manager.lock();
    if (!manager) return;
    std::weak_ptr<CBCentralManager> weakManager = manager->self;
    std::weak_ptr<CBPeripheral> weakPeripheral = peripheral.self;
    manager->queue.async([weakManager, weakPeripheral, call = std::move(call), before = std::move(before)] {
        auto central = weakManager.lock();
        auto object = weakPeripheral.lock();
        if (!central || !object) return;
        std::shared_ptr<CBPeripheralDelegate> delegate;
        {
            std::lock_guard lock(air().mutex);
            if (!central->core()->alive) return;
            if (before) before();
            delegate = object->core()->delegate.lock();
        }
        if (delegate) call(object, *delegate);
    });
}

namespace {

void eraseCore(std::vector<std::weak_ptr<PeripheralCore>>& list, const PeripheralCore* core) {
    std::erase_if(list, [core](const std::weak_ptr<PeripheralCore>& w) {
        auto p = w.lock();
        return !p || p.get() == core;
    });
}

}  // namespace

bool endConnectionLocked(PeripheralCore& peripheral) {
    auto link = peripheral.link.lock();
    bool wasConnected = peripheral.state == CBPeripheralState::Connected;
    peripheral.state = CBPeripheralState::Disconnected;
    peripheral.connectToken = 0;
    if (peripheral.services) {
        for (auto& service : *peripheral.services) {
            if (!service->core()->characteristics) continue;
            for (auto& c : *service->core()->characteristics) c->core()->notifying = false;
        }
    }
    peripheral.services.reset();
    if (!link) return false;
    eraseCore(link->pending, &peripheral);
    if (!wasConnected) return false;
    eraseCore(link->connections, &peripheral);
    updateAdvertisingLocked(link);
    return link->connections.empty();
}

void notifyFarEndDisconnected(const std::shared_ptr<LinkCore>& link) {
    std::weak_ptr<LinkCore> weak = link;
    link->context->post(Dispatch::Duration::zero(), [weak] {
        auto l = weak.lock();
        if (!l) return;
        std::shared_ptr<PeripheralFarEnd> farEnd;
        {
            std::lock_guard lock(air().mutex);
            farEnd = l->farEnd.lock();
        }
        if (farEnd) farEnd->centralDisconnected();
    });
}

bool matchesFilterLocked(const ManagerCore& manager, const LinkCore& link) {
    if (!manager.filter || manager.filter->empty()) return true;
    for (const auto& wanted : *manager.filter)
        for (const auto& offered : link.info.advertisedServices)
            if (wanted == offered) return true;
    return false;
}

std::shared_ptr<CBPeripheral> peripheralForLocked(const std::shared_ptr<ManagerCore>& manager,
                                                  const std::shared_ptr<LinkCore>& link) {
    auto& slot = manager->peripherals[link->id];
    if (!slot) {
        auto core = std::make_shared<PeripheralCore>();
        core->manager = manager;
        core->link = link;
        slot = std::make_shared<CBPeripheral>(link->identifier, core);
        core->self = slot;
    }
    return slot;
}

void scheduleReportLocked(const std::shared_ptr<ManagerCore>& manager, const std::shared_ptr<LinkCore>& link,
                          Dispatch::Duration delay) {
    std::weak_ptr<ManagerCore> weakManager = manager;
    std::weak_ptr<LinkCore> weakLink = link;
    const std::uint64_t scan = manager->scanGeneration;
    const std::uint64_t advertising = link->advertisingGeneration;
    link->context->post(delay, [weakManager, weakLink, scan, advertising] {
        auto m = weakManager.lock();
        auto l = weakLink.lock();
        if (!m || !l) return;
        std::lock_guard lock(air().mutex);
        if (!m->alive || !m->scanning || m->scanGeneration != scan) return;
        if (!l->advertisingNow || l->advertisingGeneration != advertising) return;
        if (!matchesFilterLocked(*m, *l)) return;
        if (m->allowDuplicates) {
            scheduleReportLocked(m, l, l->info.advertisingInterval);
        } else {
            if (m->reportedLinks.count(l->id)) return;
            m->reportedLinks.insert(l->id);
        }
        auto peripheral = peripheralForLocked(m, l);
        CBAdvertisementData data;
        data.localName = l->info.name;
        data.serviceUUIDs = l->info.advertisedServices;
        int rssi = l->info.rssi;
        postManager(*m, [peripheral, data, rssi](CBCentralManager& central, CBCentralManagerDelegate& delegate) {
            delegate.centralManagerDidDiscover(central, peripheral, data, rssi);
        });
    });
}

void scheduleConnectLocked(const std::shared_ptr<LinkCore>& link, const std::shared_ptr<PeripheralCore>& peripheral) {
    std::weak_ptr<LinkCore> weakLink = link;
    std::weak_ptr<PeripheralCore> weakPeripheral = peripheral;
    const std::uint64_t token = peripheral->connectToken;
    link->context->post(link->connectDelay, [weakLink, weakPeripheral, token] {
        auto l = weakLink.lock();
        auto p = weakPeripheral.lock();
        if (!l || !p) return;
        bool first = false;
        std::shared_ptr<PeripheralFarEnd> farEnd;
        {
            std::lock_guard lock(air().mutex);
            auto m = p->manager.lock();
            if (!m || !m->alive || air().radio != CBManagerState::PoweredOn) return;
            if (p->state != CBPeripheralState::Connecting || p->connectToken != token) return;
            if (!l->advertisingNow) return;  // waits for the next advertising
            eraseCore(l->pending, p.get());
            auto object = p->self.lock();
            if (!object) return;
            if (l->connectFails) {
                p->state = CBPeripheralState::Disconnected;
                p->connectToken = 0;
                postManager(*m, [object](CBCentralManager& central, CBCentralManagerDelegate& delegate) {
                    delegate.centralManagerDidFailToConnect(central, object, Errors::connectionFailed());
                });
                return;
            }
            p->state = CBPeripheralState::Connected;
            p->connectToken = 0;
            ++p->epoch;
            p->services.reset();
            l->connections.push_back(p);
            first = l->connections.size() == 1;
            updateAdvertisingLocked(l);
            postManager(*m, [object](CBCentralManager& central, CBCentralManagerDelegate& delegate) {
                delegate.centralManagerDidConnect(central, object);
            });
            farEnd = l->farEnd.lock();
        }
        if (first && farEnd) farEnd->centralConnected();
    });
}

void updateAdvertisingLocked(const std::shared_ptr<LinkCore>& link) {
    bool now = link->onAir && link->advertisingEnabled && air().radio == CBManagerState::PoweredOn &&
               (link->connections.empty() || link->info.advertiseWhileConnected);
    bool was = link->advertisingNow;
    link->advertisingNow = now;
    if (!now || was) return;
    ++link->advertisingGeneration;
    for (auto& weak : air().managers) {
        auto m = weak.lock();
        if (m && m->alive && m->scanning && matchesFilterLocked(*m, *link))
            scheduleReportLocked(m, link, link->info.advertisingInterval);
    }
    for (auto& weak : link->pending)
        if (auto p = weak.lock()) scheduleConnectLocked(link, p);
}

}  // namespace detail

using namespace detail;

CBCentralManager::CBCentralManager(std::shared_ptr<ManagerCore> core) : core_(std::move(core)) {}

std::shared_ptr<CBCentralManager> CBCentralManager::create(std::weak_ptr<CBCentralManagerDelegate> delegate,
                                                           std::optional<Dispatch::Queue> queue) {
    auto core = std::make_shared<ManagerCore>();
    core->delegate = std::move(delegate);
    if (queue) core->queue = *queue;
    auto manager = std::make_shared<CBCentralManager>(core);
    core->self = manager;
    std::lock_guard lock(air().mutex);
    std::erase_if(air().managers, [](const std::weak_ptr<ManagerCore>& w) { return w.expired(); });
    air().managers.push_back(core);
    CBManagerState state = air().radio;
    std::weak_ptr<ManagerCore> weak = core;
    postManager(*core, [state](CBCentralManager& central, CBCentralManagerDelegate& delegate) {
        {
            std::lock_guard inner(air().mutex);
            central.core()->reported = state;
        }
        delegate.centralManagerDidUpdateState(central);
    });
    return manager;
}

CBCentralManager::~CBCentralManager() {
    std::vector<std::shared_ptr<LinkCore>> lastGone;
    std::map<std::uint64_t, std::shared_ptr<CBPeripheral>> peripherals;  // released after the lock
    {
        std::lock_guard lock(air().mutex);
        core_->alive = false;
        core_->scanning = false;
        for (auto& [id, peripheral] : core_->peripherals) {
            auto& p = *peripheral->core();
            if (p.state == CBPeripheralState::Disconnected) continue;
            if (endConnectionLocked(p))
                if (auto link = p.link.lock()) lastGone.push_back(link);
        }
        peripherals.swap(core_->peripherals);
        std::erase_if(air().managers, [this](const std::weak_ptr<ManagerCore>& w) {
            auto m = w.lock();
            return !m || m == core_;
        });
    }
    for (auto& link : lastGone) notifyFarEndDisconnected(link);
}

CBManagerState CBCentralManager::state() const {
    std::lock_guard lock(air().mutex);
    return core_->reported;
}

void CBCentralManager::scanForPeripherals(const std::optional<std::vector<CBUUID>>& services,
                                          const CBScanOptions& options) {
    std::lock_guard lock(air().mutex);
    if (air().radio != CBManagerState::PoweredOn || !core_->alive) return;
    core_->scanning = true;
    core_->filter = services;
    core_->allowDuplicates = options.allowDuplicates;
    ++core_->scanGeneration;
    core_->reportedLinks.clear();
    for (auto& weak : air().links) {
        auto link = weak.lock();
        if (link && link->advertisingNow && matchesFilterLocked(*core_, *link))
            scheduleReportLocked(core_, link, link->info.advertisingInterval);
    }
}

void CBCentralManager::stopScan() {
    std::lock_guard lock(air().mutex);
    core_->scanning = false;
    ++core_->scanGeneration;
}

bool CBCentralManager::isScanning() const {
    std::lock_guard lock(air().mutex);
    return core_->scanning;
}

void CBCentralManager::connect(const std::shared_ptr<CBPeripheral>& peripheral) {
    if (!peripheral) return;
    std::lock_guard lock(air().mutex);
    if (air().radio != CBManagerState::PoweredOn || !core_->alive) return;
    auto p = peripheral->core();
    if (p->manager.lock() != core_) return;  // another manager's peripheral
    if (p->state != CBPeripheralState::Disconnected) return;
    p->state = CBPeripheralState::Connecting;
    p->connectToken = air().nextToken++;
    auto link = p->link.lock();
    if (!link) return;  // gone for good: the connect waits forever, as for a device out of range
    link->pending.push_back(p);
    if (link->advertisingNow) scheduleConnectLocked(link, p);
}

void CBCentralManager::cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral) {
    if (!peripheral) return;
    std::shared_ptr<LinkCore> lastGone;
    {
        std::lock_guard lock(air().mutex);
        auto p = peripheral->core();
        if (p->manager.lock() != core_) return;
        if (p->state == CBPeripheralState::Disconnected) return;
        if (endConnectionLocked(*p)) lastGone = p->link.lock();
        std::shared_ptr<CBPeripheral> object = peripheral;
        postManager(*core_, [object](CBCentralManager& central, CBCentralManagerDelegate& delegate) {
            delegate.centralManagerDidDisconnectPeripheral(central, object, std::nullopt);
        });
    }
    if (lastGone) notifyFarEndDisconnected(lastGone);
}

void CBCentralManager::setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate) {
    std::lock_guard lock(air().mutex);
    core_->delegate = std::move(delegate);
}

std::shared_ptr<CBCentralManagerDelegate> CBCentralManager::delegate() const {
    std::lock_guard lock(air().mutex);
    return core_->delegate.lock();
}

Dispatch::Queue CBCentralManager::queue() const { return core_->queue; }

}  // namespace CB
