// The Bluetooth LE stand-in: UUIDs, manager states, scans and their
// filter, connections, discovery, writes, notifications, and the endings of
// a link. On the virtual clock; the test thread is the main thread and
// drains the main queue where every callback is delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CoreBluetooth/CBSimulation.h"
#include "Platform/CoreBluetooth/CoreBluetooth.h"
#include "Platform/Dispatch/Dispatch.h"

using namespace std::chrono_literals;
using CB::CBUUID;
using Dispatch::Clock;

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* kServiceA = "175f8f23-a570-49bd-9627-815a6a27de2a";
const char* kWrite = "1CCE1EA8-BD34-4813-A00A-C76E028FADCB";
const char* kNotify = "CACC07FF-FFFF-4C48-8FAE-A9EF71B75E26";
const char* kReadOnly = "2A29";

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string err(const std::optional<CB::CBError>& e) { return e ? std::to_string(e->code) : "-"; }

// Records every callback as a line; inside peripheralDidUpdateValue it reads
// the characteristic's value, as a device does.
class Recorder : public CB::CBCentralManagerDelegate, public CB::CBPeripheralDelegate {
public:
    void centralManagerDidUpdateState(CB::CBCentralManager& central) override {
        onMain &= Dispatch::Queue::main().isCurrent();
        log.push_back(std::string("state ") + CB::toString(central.state()));
    }
    void centralManagerDidDiscover(CB::CBCentralManager&, const std::shared_ptr<CB::CBPeripheral>& p,
                                   const CB::CBAdvertisementData& data, int) override {
        onMain &= Dispatch::Queue::main().isCurrent();
        log.push_back("discover " + p->name().value_or("<none>"));
        discoveredAt.push_back(Clock::now());
        peripherals.push_back(p);
        lastAdvertisement = data;
    }
    void centralManagerDidConnect(CB::CBCentralManager&, const std::shared_ptr<CB::CBPeripheral>& p) override {
        log.push_back("connect " + p->name().value_or("<none>"));
    }
    void centralManagerDidFailToConnect(CB::CBCentralManager&, const std::shared_ptr<CB::CBPeripheral>& p,
                                        const std::optional<CB::CBError>& e) override {
        log.push_back("fail " + p->name().value_or("<none>") + " " + err(e));
    }
    void centralManagerDidDisconnectPeripheral(CB::CBCentralManager&, const std::shared_ptr<CB::CBPeripheral>& p,
                                               const std::optional<CB::CBError>& e) override {
        log.push_back("disconnect " + p->name().value_or("<none>") + " " + err(e));
    }
    void peripheralDidDiscoverServices(const std::shared_ptr<CB::CBPeripheral>& p,
                                       const std::optional<CB::CBError>&) override {
        std::string line = "services";
        for (auto& s : p->services().value_or(std::vector<std::shared_ptr<CB::CBService>>{}))
            line += " " + s->UUID().UUIDString();
        log.push_back(line);
    }
    void peripheralDidDiscoverCharacteristics(const std::shared_ptr<CB::CBPeripheral>&,
                                              const std::shared_ptr<CB::CBService>& s,
                                              const std::optional<CB::CBError>&) override {
        std::string line = "characteristics " + s->UUID().UUIDString();
        for (auto& c : s->characteristics().value_or(std::vector<std::shared_ptr<CB::CBCharacteristic>>{}))
            line += " " + c->UUID().UUIDString().substr(0, 4) + "/" + std::to_string(c->properties());
        log.push_back(line);
    }
    void peripheralDidUpdateValue(const std::shared_ptr<CB::CBPeripheral>&,
                                  const std::shared_ptr<CB::CBCharacteristic>& c,
                                  const std::optional<CB::CBError>&) override {
        onMain &= Dispatch::Queue::main().isCurrent();
        log.push_back("value " + text(c->value().value_or(Bytes{})));
    }
    void peripheralDidWriteValue(const std::shared_ptr<CB::CBPeripheral>&,
                                 const std::shared_ptr<CB::CBCharacteristic>& c,
                                 const std::optional<CB::CBError>& e) override {
        log.push_back("written " + c->UUID().UUIDString().substr(0, 4) + " " + err(e));
    }
    void peripheralDidUpdateNotificationState(const std::shared_ptr<CB::CBPeripheral>&,
                                              const std::shared_ptr<CB::CBCharacteristic>& c,
                                              const std::optional<CB::CBError>& e) override {
        log.push_back("notifying " + c->UUID().UUIDString().substr(0, 4) + " " + err(e) + " " +
                      (c->isNotifying() ? "on" : "off"));
    }

    std::vector<std::string> take() {
        auto out = std::move(log);
        log.clear();
        return out;
    }
    std::vector<std::string> log;
    std::vector<Clock::time_point> discoveredAt;
    std::vector<std::shared_ptr<CB::CBPeripheral>> peripherals;
    CB::CBAdvertisementData lastAdvertisement;
    bool onMain = true;
};

// The peripheral side: records writes and link events (far-end context).
class FarEnd : public CB::PeripheralFarEnd {
public:
    void written(const CBUUID& c, std::span<const std::uint8_t> b, CB::CBCharacteristicWriteType type) override {
        std::lock_guard g(m);
        log.push_back("got " + c.UUIDString().substr(0, 4) + " " + std::string(b.begin(), b.end()) +
                      (type == CB::CBCharacteristicWriteType::WithResponse ? " (response)" : ""));
    }
    void centralConnected() override {
        std::lock_guard g(m);
        log.push_back("central connected");
    }
    void centralDisconnected() override {
        std::lock_guard g(m);
        log.push_back("central disconnected");
    }
    void notificationsChanged(const CBUUID& c, bool on) override {
        std::lock_guard g(m);
        log.push_back("subscribe " + c.UUIDString().substr(0, 4) + (on ? " on" : " off"));
    }
    std::vector<std::string> take() {
        std::lock_guard g(m);
        auto out = std::move(log);
        log.clear();
        return out;
    }
    std::mutex m;
    std::vector<std::string> log;
};

CB::PeripheralInfo adapterInfo(std::optional<std::string> name = "BlueSnap-0001") {
    CB::PeripheralInfo info;
    info.name = std::move(name);
    info.advertisedServices = {CBUUID(kServiceA)};
    CB::GattService serial{CBUUID(kServiceA), {}, true};
    serial.characteristics.push_back(
        {CBUUID(kWrite), CB::CBCharacteristicPropertyWrite | CB::CBCharacteristicPropertyWriteWithoutResponse});
    serial.characteristics.push_back({CBUUID(kNotify), CB::CBCharacteristicPropertyNotify});
    serial.characteristics.push_back({CBUUID(kReadOnly), CB::CBCharacteristicPropertyRead});
    info.services.push_back(serial);
    info.services.push_back({CBUUID("180A"), {{CBUUID("2A24"), CB::CBCharacteristicPropertyRead}}, true});
    return info;
}

class CoreBluetoothTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
        CB::Radio::setPoweredOn(true);
        recorder = std::make_shared<Recorder>();
        farEnd = std::make_shared<FarEnd>();
    }
    void TearDown() override {
        manager.reset();
        links.clear();
        settle();
        CB::Radio::setPoweredOn(true);
        settle();
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    static void settle() { Clock::advance(0ms); }

    std::shared_ptr<CB::PeripheralLink> addLink(CB::PeripheralInfo info, bool advertise = true) {
        auto link = CB::PeripheralLink::create(std::move(info), farEnd);
        if (advertise) link->startAdvertising();
        links.push_back(link);
        return link;
    }
    void makeManager() {
        manager = CB::CBCentralManager::create(recorder);
        settle();
    }
    // Scans for the adapter service, connects the first peripheral found and
    // lists its GATT table; answers the peripheral.
    std::shared_ptr<CB::CBPeripheral> connectAndDiscover() {
        makeManager();
        manager->scanForPeripherals(std::vector<CBUUID>{CBUUID(kServiceA)});
        Clock::advance(100ms);
        EXPECT_FALSE(recorder->peripherals.empty());
        if (recorder->peripherals.empty()) return nullptr;
        auto p = recorder->peripherals.front();
        p->setDelegate(recorder);
        manager->stopScan();
        manager->connect(p);
        Clock::advance(20ms);
        p->discoverServices();
        settle();
        for (auto& s : p->services().value_or(std::vector<std::shared_ptr<CB::CBService>>{}))
            p->discoverCharacteristics(std::nullopt, s);
        settle();
        recorder->take();
        farEnd->take();
        return p;
    }
    std::shared_ptr<CB::CBCharacteristic> characteristic(const std::shared_ptr<CB::CBPeripheral>& p, const char* uuid) {
        for (auto& s : p->services().value_or(std::vector<std::shared_ptr<CB::CBService>>{}))
            for (auto& c : s->characteristics().value_or(std::vector<std::shared_ptr<CB::CBCharacteristic>>{}))
                if (c->UUID() == CBUUID(uuid)) return c;
        return nullptr;
    }

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<FarEnd> farEnd;
    std::shared_ptr<CB::CBCentralManager> manager;
    std::vector<std::shared_ptr<CB::PeripheralLink>> links;
};

// ---- UUIDs ----------------------------------------------------------------

TEST(CBUUIDTest, ComparesByValueAcrossCaseAndShortForms) {
    // The 16- and 32-bit forms stand for values on the Bluetooth base UUID
    // 00000000-0000-1000-8000-00805F9B34FB (Heart Rate service 0x180D).
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"180D", "0000180D-0000-1000-8000-00805F9B34FB", true},
        {"180d", "0000180d-0000-1000-8000-00805f9b34fb", true},
        {"0000180D", "180D", true},
        {"175f8f23-a570-49bd-9627-815a6a27de2a", "175F8F23-A570-49BD-9627-815A6A27DE2A", true},
        {"1cce1ea8-bd34-4813-a00a-c76e028fadcb", "1CCE1EA8-BD34-4813-A00A-C76E028FADCB", true},
        {"180D", "180A", false},
        {"180D", "0001180D", false},
        {"180D", "0000180D-0000-1000-8000-00805F9B34FC", false},
        {"175f8f23-a570-49bd-9627-815a6a27de2a", "1CCE1EA8-BD34-4813-A00A-C76E028FADCB", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBUUID(c.a) == CBUUID(c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(std::hash<CBUUID>{}(CBUUID(c.a)) == std::hash<CBUUID>{}(CBUUID(c.b)), c.equal || false)
            << c.a << " vs " << c.b;
    }
    EXPECT_EQ(CBUUID("0000180d-0000-1000-8000-00805f9b34fb").UUIDString(), "180D");
    EXPECT_EQ(CBUUID("12345678").UUIDString(), "12345678");
    EXPECT_EQ(CBUUID("175f8f23-a570-49bd-9627-815a6a27de2a").UUIDString(), "175F8F23-A570-49BD-9627-815A6A27DE2A");
}

TEST(CBUUIDTest, RejectsTextsThatAreNoUUID) {
    for (const char* bad : {"", "180", "18 0D", "180G", "12345", "175f8f23a57049bd9627815a6a27de2a",
                            "175f8f23-a570-49bd-9627-815a6a27de2", "175f8f23-a57049bd-9627-815a6a27de2a0",
                            "175f8f23-a570-49bd-9627-815a6a27de2a ", "+75f8f23-a570-49bd-9627-815a6a27de2a"}) {
        EXPECT_FALSE(CBUUID::parse(bad).has_value()) << '"' << bad << '"';
        EXPECT_THROW(CBUUID{std::string_view(bad)}, std::invalid_argument) << '"' << bad << '"';
    }
}

// ---- states ---------------------------------------------------------------

TEST_F(CoreBluetoothTest, ReportsItsStateOnceMadeAndOnEveryRadioChange) {
    manager = CB::CBCentralManager::create(recorder);
    EXPECT_EQ(manager->state(), CB::CBManagerState::Unknown);
    settle();
    EXPECT_EQ(manager->state(), CB::CBManagerState::PoweredOn);
    CB::Radio::setPoweredOn(false);
    settle();
    CB::Radio::setState(CB::CBManagerState::Unauthorized);
    settle();
    CB::Radio::setPoweredOn(true);
    settle();
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state poweredOn", "state poweredOff", "state unauthorized",
                                                          "state poweredOn"}));
    EXPECT_TRUE(recorder->onMain);

    // Made while the radio is off: the first report says so.
    CB::Radio::setPoweredOn(false);
    auto second = std::make_shared<Recorder>();
    auto other = CB::CBCentralManager::create(second);
    settle();
    EXPECT_EQ(second->take(), (std::vector<std::string>{"state poweredOff"}));
    EXPECT_EQ(CB::Radio::managerCount(), 2u);
    other.reset();
    EXPECT_EQ(CB::Radio::managerCount(), 1u);
}

// ---- scanning -------------------------------------------------------------

TEST_F(CoreBluetoothTest, ScanReportsOnlyPeripheralsAdvertisingAWantedService) {
    addLink(adapterInfo("BlueSnap-0001"));
    addLink(adapterInfo(std::nullopt));  // the service, without a name
    auto other = adapterInfo("Heart");
    other.advertisedServices = {CBUUID("180D")};
    addLink(other);
    makeManager();
    recorder->take();

    const auto start = Clock::now();
    manager->scanForPeripherals(std::vector<CBUUID>{CBUUID("175F8F23-A570-49BD-9627-815A6A27DE2A")});
    Clock::advance(99ms);
    EXPECT_TRUE(recorder->take().empty());  // one advertising interval first
    Clock::advance(1s);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"discover BlueSnap-0001", "discover <none>"}));
    EXPECT_EQ(recorder->discoveredAt.front() - start, 100ms);
    ASSERT_TRUE(recorder->lastAdvertisement.serviceUUIDs.size() == 1);
    EXPECT_EQ(recorder->lastAdvertisement.serviceUUIDs[0], CBUUID(kServiceA));

    // A new scan reports them again; an empty filter takes every peripheral.
    manager->scanForPeripherals(std::nullopt);
    Clock::advance(100ms);
    EXPECT_EQ(recorder->take().size(), 3u);
    // The same object for the same peripheral, the same identifier in another manager.
    EXPECT_EQ(recorder->peripherals[0], recorder->peripherals[2]);

    manager->stopScan();
    EXPECT_FALSE(manager->isScanning());
    Clock::advance(1s);
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(CoreBluetoothTest, DuplicatesOnlyWhenAskedAndLateAdvertisersAreFound) {
    auto late = addLink(adapterInfo("Late"), false);
    addLink(adapterInfo("Early"));
    makeManager();
    recorder->take();
    CB::CBScanOptions duplicates;
    duplicates.allowDuplicates = true;
    manager->scanForPeripherals(std::vector<CBUUID>{CBUUID(kServiceA)}, duplicates);
    Clock::advance(1s);
    EXPECT_EQ(recorder->take().size(), 10u);  // once per 100 ms advertisement

    manager->scanForPeripherals(std::vector<CBUUID>{CBUUID(kServiceA)});
    Clock::advance(1s);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"discover Early"}));
    late->startAdvertising(300ms);
    Clock::advance(399ms);
    EXPECT_TRUE(recorder->take().empty());
    Clock::advance(1ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"discover Late"}));
    late->stopAdvertising();
    EXPECT_FALSE(late->advertising());
}

TEST_F(CoreBluetoothTest, NoScanWhileTheRadioIsOff) {
    addLink(adapterInfo());
    CB::Radio::setPoweredOn(false);
    makeManager();
    manager->scanForPeripherals(std::nullopt);
    Clock::advance(1s);
    EXPECT_FALSE(manager->isScanning());
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state poweredOff"}));
}

// ---- connection, discovery, writes, notifications -------------------------

TEST_F(CoreBluetoothTest, ConnectsAndListsTheGattTable) {
    auto link = addLink(adapterInfo());
    makeManager();
    manager->scanForPeripherals(std::vector<CBUUID>{CBUUID(kServiceA)});
    Clock::advance(100ms);
    ASSERT_EQ(recorder->peripherals.size(), 1u);
    auto p = recorder->peripherals[0];
    EXPECT_EQ(p->identifier(), link->identifier());
    p->setDelegate(recorder);
    p->discoverServices();  // not connected: ignored
    manager->connect(p);
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Connecting);
    Clock::advance(20ms);
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Connected);
    EXPECT_FALSE(link->advertising());  // a peripheral of one connection goes quiet
    EXPECT_EQ(link->connectionCount(), 1u);
    EXPECT_FALSE(p->services().has_value());

    p->discoverServices();
    settle();
    ASSERT_EQ(p->services()->size(), 2u);
    auto services = p->services();
    for (auto& s : *services) p->discoverCharacteristics(std::nullopt, s);
    settle();
    EXPECT_EQ(recorder->take(),
              (std::vector<std::string>{"state poweredOn", "discover BlueSnap-0001", "connect BlueSnap-0001",
                                        "services 175F8F23-A570-49BD-9627-815A6A27DE2A 180A",
                                        "characteristics 175F8F23-A570-49BD-9627-815A6A27DE2A 1CCE/12 CACC/16 2A29/2",
                                        "characteristics 180A 2A24/2"}));
    EXPECT_EQ(farEnd->take(), (std::vector<std::string>{"central connected"}));

    // Filters pick by value.
    p->discoverServices(std::vector<CBUUID>{CBUUID("0000180a-0000-1000-8000-00805f9b34fb")});
    settle();
    EXPECT_EQ(recorder->take().size(), 1u);
}

TEST_F(CoreBluetoothTest, WritesAndNotificationsFollowTheCharacteristicProperties) {
    auto link = addLink(adapterInfo());
    auto p = connectAndDiscover();
    ASSERT_TRUE(p);
    auto write = characteristic(p, kWrite);
    auto notify = characteristic(p, kNotify);
    auto readOnly = characteristic(p, kReadOnly);
    ASSERT_TRUE(write && notify && readOnly);

    // No subscriber yet: the value goes nowhere.
    EXPECT_FALSE(link->notify(CBUUID(kNotify), bytes("lost")));
    p->setNotifyValue(true, notify);
    p->setNotifyValue(true, readOnly);  // cannot notify: refused
    settle();
    EXPECT_TRUE(link->subscribed(CBUUID(kNotify)));
    EXPECT_TRUE(notify->isNotifying());

    p->writeValue(bytes("W\r\n"), write, CB::CBCharacteristicWriteType::WithoutResponse);
    p->writeValue(bytes("save\r\n"), write, CB::CBCharacteristicWriteType::WithResponse);
    p->writeValue(bytes("x"), readOnly, CB::CBCharacteristicWriteType::WithResponse);     // refused
    p->writeValue(bytes("y"), readOnly, CB::CBCharacteristicWriteType::WithoutResponse);  // dropped
    settle();

    // Three notifications in a row; each callback sees its own value.
    EXPECT_TRUE(link->notify(CBUUID(kNotify), bytes("12.")));
    EXPECT_TRUE(link->notify(CBUUID(kNotify), bytes("5 kg\r\n")));
    link->notify(CBUUID(kNotify), bytes("later"), 50ms);
    settle();
    EXPECT_EQ(recorder->take(),
              (std::vector<std::string>{"notifying CACC - on", "notifying 2A29 6 off", "written 1CCE -",
                                        "written 2A29 3", "value 12.", "value 5 kg\r\n"}));
    Clock::advance(50ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"value later"}));
    EXPECT_EQ(farEnd->take(),
              (std::vector<std::string>{"subscribe CACC on", "got 1CCE W\r\n", "got 1CCE save\r\n (response)"}));
    EXPECT_EQ(link->bytesReceived(), 9u);
    EXPECT_TRUE(recorder->onMain);
}

TEST_F(CoreBluetoothTest, SlowDiscoveryAndFailedConnects) {
    auto link = addLink(adapterInfo());
    link->setDiscoveryDelay(3s);
    link->setConnectFails(true);
    makeManager();
    manager->scanForPeripherals(std::nullopt);
    Clock::advance(100ms);
    auto p = recorder->peripherals.at(0);
    p->setDelegate(recorder);
    manager->connect(p);
    Clock::advance(20ms);
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Disconnected);
    link->setConnectFails(false);
    manager->connect(p);
    Clock::advance(20ms);
    p->discoverServices();
    Clock::advance(2999ms);
    EXPECT_FALSE(p->services().has_value());
    Clock::advance(1ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state poweredOn", "discover BlueSnap-0001",
                                                          "fail BlueSnap-0001 10", "connect BlueSnap-0001",
                                                          "services 175F8F23-A570-49BD-9627-815A6A27DE2A 180A"}));
}

// ---- endings of a connection ----------------------------------------------

TEST_F(CoreBluetoothTest, LostLinkEndsTheConnectionAndItsObjects) {
    auto link = addLink(adapterInfo());
    auto p = connectAndDiscover();
    ASSERT_TRUE(p);
    auto oldWrite = characteristic(p, kWrite);
    p->setNotifyValue(true, characteristic(p, kNotify));
    settle();
    recorder->take();
    farEnd->take();

    link->stopAdvertising();
    link->dropLink(10ms);
    Clock::advance(10ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"disconnect BlueSnap-0001 7"}));
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Disconnected);
    EXPECT_FALSE(p->services().has_value());
    EXPECT_FALSE(link->notify(CBUUID(kNotify), bytes("x")));

    // A connect to a silent peripheral waits for it, however long.
    manager->connect(p);
    Clock::advance(60s);
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Connecting);
    link->startAdvertising();
    Clock::advance(20ms);
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Connected);
    // The objects of the earlier connection take nothing.
    p->writeValue(bytes("old"), oldWrite, CB::CBCharacteristicWriteType::WithoutResponse);
    settle();
    EXPECT_EQ(farEnd->take(), (std::vector<std::string>{"central disconnected", "central connected"}));
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"connect BlueSnap-0001"}));
}

TEST_F(CoreBluetoothTest, CancelReportsADisconnectWithoutError) {
    auto link = addLink(adapterInfo());
    auto p = connectAndDiscover();
    ASSERT_TRUE(p);
    manager->cancelPeripheralConnection(p);
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Disconnected);
    settle();
    EXPECT_TRUE(link->advertising());  // free again
    // A pending connect is cancelled the same way.
    link->stopAdvertising();
    manager->connect(p);
    manager->cancelPeripheralConnection(p);
    manager->cancelPeripheralConnection(p);  // nothing left to cancel
    link->startAdvertising();
    Clock::advance(1s);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"disconnect BlueSnap-0001 -", "disconnect BlueSnap-0001 -"}));
    EXPECT_EQ(farEnd->take(), (std::vector<std::string>{"central disconnected"}));
}

TEST_F(CoreBluetoothTest, RadioOffEndsEverythingWithOnlyAStateReport) {
    auto link = addLink(adapterInfo());
    auto p = connectAndDiscover();
    ASSERT_TRUE(p);
    manager->scanForPeripherals(std::nullopt);
    CB::Radio::setPoweredOn(false);
    settle();
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state poweredOff"}));
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Disconnected);
    EXPECT_FALSE(manager->isScanning());
    EXPECT_FALSE(link->advertising());
    manager->connect(p);  // ignored while off
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Disconnected);

    CB::Radio::setPoweredOn(true);
    settle();
    manager->scanForPeripherals(std::nullopt);
    Clock::advance(100ms);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state poweredOn", "discover BlueSnap-0001"}));
    EXPECT_EQ(farEnd->take(), (std::vector<std::string>{"central disconnected"}));
}

TEST_F(CoreBluetoothTest, DestroyedManagerAndDelegatesGetNothingMore) {
    auto link = addLink(adapterInfo());
    auto p = connectAndDiscover();
    ASSERT_TRUE(p);
    p->setNotifyValue(true, characteristic(p, kNotify));
    settle();
    recorder->take();
    link->notify(CBUUID(kNotify), bytes("queued"));
    manager.reset();  // before the notification is delivered
    settle();
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(link->connectionCount(), 0u);
    EXPECT_TRUE(link->advertising());
    EXPECT_EQ(farEnd->take(), (std::vector<std::string>{"subscribe CACC on", "central disconnected"}));

    // A delegate that is gone is not called (and nothing breaks).
    auto gone = std::make_shared<Recorder>();
    manager = CB::CBCentralManager::create(gone);
    gone.reset();
    manager->scanForPeripherals(std::nullopt);
    Clock::advance(200ms);
    EXPECT_TRUE(manager->isScanning());
}

// Writes from several threads while notifications stream and the link drops
// and comes back: every byte handed to the stack while connected arrives,
// nothing breaks (run under ThreadSanitizer too).
TEST_F(CoreBluetoothTest, CallsFromManyThreads) {
    auto link = addLink(adapterInfo());
    auto p = connectAndDiscover();
    ASSERT_TRUE(p);
    auto write = characteristic(p, kWrite);
    p->setNotifyValue(true, characteristic(p, kNotify));
    settle();
    std::atomic<int> done{0};
    constexpr int kThreads = 4, kWrites = 50;
    for (int t = 0; t < kThreads; ++t)
        Dispatch::Queue::global().async([&] {
            for (int i = 0; i < kWrites; ++i) {
                p->writeValue(bytes("ab"), write, CB::CBCharacteristicWriteType::WithoutResponse);
                link->notify(CBUUID(kNotify), bytes("n"));
                (void)p->state();
                (void)link->subscribed(CBUUID(kNotify));
            }
            ++done;
        });
    ASSERT_TRUE(Dispatch::runMainQueueUntil([&] { return done == kThreads; }));
    settle();
    EXPECT_EQ(link->bytesReceived(), static_cast<std::uint64_t>(2 * kThreads * kWrites));
    link->dropLink();
    std::thread other([&] { manager->connect(p); });
    other.join();
    Clock::advance(20ms);
    EXPECT_EQ(p->state(), CB::CBPeripheralState::Connected);
}

}  // namespace
