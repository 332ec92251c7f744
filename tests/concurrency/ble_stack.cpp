// The Bluetooth LE stand-in and the simulated adapter used from many
// threads at once: writers on their own threads, the scale pushing and
// streaming, the link dropping, the radio going off and on, and other
// central managers coming and going, while the main thread delivers the
// callbacks. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CoreBluetooth/CBSimulation.h"
#include "Platform/CoreBluetooth/CoreBluetooth.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Adapter/AdapterSimulator.h"

using namespace std::chrono_literals;
using CB::CBUUID;
using Dispatch::Clock;

namespace {

// Central moves through its callbacks as a chain: a powered-on radio starts a scan, a match is
// connected, and services and then characteristics are discovered. Finding the write
// characteristic publishes it under a mutex for the writer threads. A disconnect withdraws it and
// scans again, so the chain restarts by itself. The test lets this settle once, disturbs it from
// several threads while the main thread serves the queue, then checks recovery and line order.
const char* kService = "175f8f23-a570-49bd-9627-815a6a27de2a";
const char* kWrite = "1CCE1EA8-BD34-4813-A00A-C76E028FADCB";

// Connects the adapter, keeps reconnecting it, subscribes to everything and
// counts notifications. Workers write through it from other threads.
class Central : public CB::CBCentralManagerDelegate, public CB::CBPeripheralDelegate {
public:
    void centralManagerDidUpdateState(CB::CBCentralManager& central) override {
        if (central.state() == CB::CBManagerState::PoweredOn)
            central.scanForPeripherals(std::vector<CBUUID>{CBUUID(kService)});
    }
    void centralManagerDidDiscover(CB::CBCentralManager& central, const std::shared_ptr<CB::CBPeripheral>& p,
                                   const CB::CBAdvertisementData&, int) override {
        if (p->name() != "BlueSnap-0001") return;
        // The delegate is set before connecting, because the discovery started on connection
        // reports back through it.
        p->setDelegate(self);
        central.connect(p);
        central.stopScan();
    }
    void centralManagerDidConnect(CB::CBCentralManager&, const std::shared_ptr<CB::CBPeripheral>& p) override {
        p->discoverServices();
    }
    void centralManagerDidDisconnectPeripheral(CB::CBCentralManager& central, const std::shared_ptr<CB::CBPeripheral>&,
                                               const std::optional<CB::CBError>&) override {
        {
            // Clearing write alone is enough to make send() refuse, since it needs both pointers.
            // The inner scope releases the mutex before the scan, so it is not held across a call
            // into the stack.
            std::lock_guard g(m);
            write.reset();
        }
        central.scanForPeripherals(std::vector<CBUUID>{CBUUID(kService)});
    }
    void peripheralDidDiscoverServices(const std::shared_ptr<CB::CBPeripheral>& p,
                                       const std::optional<CB::CBError>&) override {
        auto services = p->services();
        if (services)
            for (auto& s : *services) p->discoverCharacteristics(std::nullopt, s);
    }
    void peripheralDidDiscoverCharacteristics(const std::shared_ptr<CB::CBPeripheral>& p,
                                              const std::shared_ptr<CB::CBService>& s,
                                              const std::optional<CB::CBError>&) override {
        auto list = s->characteristics();
        if (!list) return;
        for (auto& c : *list) {
            p->setNotifyValue(true, c);
            if (c->UUID() == CBUUID(kWrite)) {
                // Both pointers change under one lock, so send() cannot pair a new characteristic
                // with an old peripheral.
                std::lock_guard g(m);
                peripheral = p;
                write = c;
            }
        }
    }
    void peripheralDidUpdateValue(const std::shared_ptr<CB::CBPeripheral>&,
                                  const std::shared_ptr<CB::CBCharacteristic>& c,
                                  const std::optional<CB::CBError>&) override {
        if (c->value()) ++notifications;
    }
    // Copies both pointers under the lock and writes after releasing it. The copies keep the
    // objects alive if a disconnect resets write meanwhile. True means the line was handed over,
    // not that it arrived.
    bool send(const std::string& line) {
        std::shared_ptr<CB::CBPeripheral> p;
        std::shared_ptr<CB::CBCharacteristic> c;
        {
            std::lock_guard g(m);
            p = peripheral;
            c = write;
        }
        if (!p || !c) return false;
        p->writeValue(std::vector<std::uint8_t>(line.begin(), line.end()), c,
                      CB::CBCharacteristicWriteType::WithoutResponse);
        return true;
    }
    bool ready() {
        std::lock_guard g(m);
        return write != nullptr;
    }

    // Weak, because a shared pointer to itself would keep the object alive forever. It must be
    // filled before callbacks run, as discovery passes it to setDelegate.
    std::weak_ptr<Central> self;
    std::mutex m;
    std::shared_ptr<CB::CBPeripheral> peripheral;
    std::shared_ptr<CB::CBCharacteristic> write;
    std::atomic<int> notifications{0};
};

class Idle : public CB::CBCentralManagerDelegate {
public:
    void centralManagerDidUpdateState(CB::CBCentralManager& central) override {
        central.scanForPeripherals(std::nullopt);
    }
};

TEST(BleStack, EverythingAtOnce) {
    Clock::useVirtual();
    Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
    Dispatch::drainMainQueue();
    CB::Radio::setPoweredOn(true);

    auto adapter = sim::AdapterSimulator::create();
    adapter->setChunkSize(4);
    auto central = std::make_shared<Central>();
    // Set before the manager exists, so no callback can find it empty.
    central->self = central;
    auto manager = CB::CBCentralManager::create(central);
    Clock::advance(200ms);
    ASSERT_TRUE(central->ready());

    constexpr int kWriters = 3, kLines = 300;
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    // The count rises on the calling thread before the new thread starts, so the wait for zero
    // below cannot end before a worker has begun. The body is copied because the parameter is gone
    // once this call returns.
    auto worker = [&](auto body) {
        ++running;
        threads.emplace_back([&running, body] {
            body();
            --running;
        });
    };
    // Counts attempts, including those send() refuses, so it reaches 900 even with the link down.
    // The dropping thread waits for 225 of them (3 * 300 / 4).
    std::atomic<int> sent{0};
    for (int w = 0; w < kWriters; ++w)
        worker([&central, &sent, w] {
            for (int i = 0; i < kLines; ++i) {
                std::string line = "T";
                line.append(std::to_string(w)).append(" ").append(std::to_string(i)).append("\r\n");
                central->send(line);
                ++sent;
            }
        });
    worker([&adapter] {
        for (int i = 0; i < 200; ++i) {
            std::string weight = std::to_string(i);
            weight.append(".5 kg");
            adapter->push(weight);
        }
    });
    worker([&adapter, &sent] {
        // Let some lines through before the link starts dropping: a quarter
        // sent, and one at the scale (unless the writers are done first).
        while (sent.load() < kWriters * kLines / 4) std::this_thread::yield();
        while (adapter->scaleLines().empty() && sent.load() < kWriters * kLines) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
            // Odd rounds stream at 50 and even ones at 0. The last round, 19, leaves streaming on,
            // so the rate is set back to 0 after the join.
            adapter->setStreamRate(i % 2 ? 50 : 0);
            adapter->drop();
            // Off when i is 0, 3, 6 and so on up to 18, and on otherwise.
            CB::Radio::setPoweredOn(i % 3 != 0);
            (void)adapter->writes();
        }
        CB::Radio::setPoweredOn(true);
    });
    worker([] {
        for (int i = 0; i < 50; ++i) {
            // Both objects die at the end of each pass, the manager first, while the main thread
            // may be delivering callbacks.
            auto idle = std::make_shared<Idle>();
            auto other = CB::CBCentralManager::create(idle);
            other->scanForPeripherals(std::nullopt);
        }
    });
    EXPECT_TRUE(Dispatch::runMainQueueUntil([&] { return running.load() == 0; }, 30s));
    for (auto& t : threads) t.join();

    // Everything settles: the adapter is found again and answers.
    adapter->setStreamRate(0);
    Clock::advance(3s);
    EXPECT_TRUE(central->ready());
    EXPECT_TRUE(adapter->connected());
    // Sampled after settling, so the increase checked below comes after the storm.
    int before = central->notifications.load();
    adapter->push("done");
    Clock::advance(10ms);
    EXPECT_GT(central->notifications.load(), before);

    // Each writer's lines reached the scale in the order written (some were
    // lost while the link was down, none reordered).
    std::map<int, int> last;
    for (const auto& line : adapter->scaleLines()) {
        // The shortest line is "T0 0", four characters. In "T2 17" the writer is the digit at
        // index 1 and the number starts at index 3, which holds only while writer numbers have one
        // digit.
        if (line.size() < 4 || line[0] != 'T') continue;
        int w = line[1] - '0';
        int i = std::stoi(line.substr(3));
        auto it = last.find(w);
        if (it != last.end()) {
            // Strictly less, so a repeat fails as well as a reordering: 4 then 9 passes, 9 then 9
            // does not. Gaps are allowed.
            EXPECT_LT(it->second, i) << "writer " << w;
        }
        last[w] = i;
    }
    // Without this, the order check would pass even if no line had arrived.
    EXPECT_FALSE(last.empty());

    manager.reset();
    adapter.reset();
    Clock::advance(0ms);
    Dispatch::discardPending();
    // Cleared last, so a guard trip during the teardown above still fails the test.
    Dispatch::setGuardHandler(nullptr);
}

}  // namespace
