// The BLE adapter device and its finder against the simulated adapter and
// scale, on the virtual clock. The test thread is the main thread: it steps
// the clock (which runs the main queue) while a worker thread plays the
// host's calling thread, which blocks in scans, connects and reads.
#include <gtest/gtest.h>

#include "tests/support/DeviceTest.h"
#include "tests/support/ScriptURL.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/CoreBluetooth/CBSimulation.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Simulator/Adapter/AdapterSimulator.h"
#include "Sources/Adapter/BlueSnapSmart.h"
#include "Sources/Adapter/BlueSnapSmartFinder.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Frame/FMScriptsUtilities.h"

using namespace std::chrono_literals;
using Dispatch::Clock;

namespace {

// Actions that succeed answer the text "0", while a read or a listing with nothing to return
// answers code 0 with an empty text.
const Result kOk{0, "0"};
const Result kTimeout{-54, "Operation timeout"};
const Result kNoLink{-10, "Could not send data to the device"};
const Result kConfigMode{-13, "Scale is in configuration mode"};
const char* const kName = "BlueSnap-0001";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

using testsupport::ScriptStart;

// A peripheral advertising the adapter's service without a name.
struct Nameless : CB::PeripheralFarEnd {
    // It exists to be found by a scan, so anything written to it is ignored.
    void written(const CB::CBUUID&, std::span<const std::uint8_t>, CB::CBCharacteristicWriteType) override {}
};

// An adapter device whose first connect answers success without any link,
// so that it is registered while not connected; later connects are counted.
class RegisteredUnlinked : public BlueSnapSmart {
public:
    using BlueSnapSmart::BlueSnapSmart;
    // Static because the device manager creates the object and the test has no pointer to it.
    // Atomic because connect() runs on the calling thread while the test reads the count. It
    // outlives a test, so the test sets it to 0 first.
    static inline std::atomic<int> connects{0};
    Result connect() override {
        // The increment returns the old value, so the first call sees 0 and answers success
        // without a link, and later calls go to the real connect().
        if (connects++ == 0) return kOk;
        return BlueSnapSmart::connect();
    }
};

class BlueSnapDevice : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CB::Radio::setPoweredOn(true);
        recordScripts();
    }

    void TearDown() override {
        // Devices reconnect by themselves after a lost link, so they are disconnected before the
        // adapters go and the clock moves on.
        for (auto& d : devices) d->disconnect();
        devices.clear();
        DeviceManager::shared().resetForTesting();
        // Takes back the device kind that the registered-names test replaces, so the next test
        // gets the usual one.
        DeviceKinds::resetForTesting();
        adapters.clear();
        CB::Radio::setPoweredOn(true);
        // Gives delayed work, such as an adapter's return to advertising after one second, time to
        // run out before the base class tears down.
        Clock::advance(2s);
        DeviceTest::TearDown();
    }

    std::shared_ptr<sim::AdapterSimulator> addAdapter(sim::AdapterConfig config = {}) {
        auto adapter = sim::AdapterSimulator::create(config);
        // The fixture holds the adapter because several tests ignore the returned pointer and
        // still need the adapter on the air.
        adapters.push_back(adapter);
        return adapter;
    }

    std::shared_ptr<BlueSnapSmart> device(const std::string& name = kName) {
        // Made directly, without registering it in the device manager. The fixture keeps it so
        // that TearDown can disconnect it even after a failed assertion.
        auto d = BlueSnapSmart::init(name, DeviceType::BlueSnapSmart);
        devices.push_back(d);
        return d;
    }

    // Runs `work` on a calling thread while this (main) thread steps the
    // clock; `elapsed` receives the virtual time the call took.
    template <typename F>
    auto onCallingThread(F work, Dispatch::Duration* elapsed = nullptr) {
        using R = decltype(work());
        // Filled in by the worker, so it starts out empty. The work has to return a value, since
        // an optional cannot hold void.
        std::optional<R> result;
        std::atomic<bool> done{false};
        Dispatch::Duration taken{};
        std::thread worker([&] {
            // Both readings come from the virtual clock, which the main thread moves in steps of
            // 10 ms, so the time taken is only as fine as that.
            const auto start = Clock::now();
            result = work();
            taken = Clock::now() - start;
            done = true;
        });
        // The limit of 30 s is in real time, because the virtual clock runs as fast as the loop
        // turns and says nothing about a call that hangs.
        const auto realStart = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - realStart < 30s) Clock::advance(10ms);
        // Joined before result and taken are read, since both are plain variables written by the
        // worker.
        worker.join();
        EXPECT_TRUE(done.load()) << "the call did not end";
        if (elapsed) *elapsed = taken;
        return *result;
    }

    std::shared_ptr<BlueSnapSmart> connected(const std::string& name = kName) {
        auto d = device(name);
        // An expectation, because the fatal assertions of GoogleTest need a function that returns
        // void and this one returns the device.
        EXPECT_EQ(onCallingThread([&] { return d->connect(); }), kOk);
        return d;
    }

    std::vector<ScriptStart> scripts() {
        // Script starts reach urls through the main queue, so it is drained first. The list is
        // emptied afterwards, so each call returns the starts since the one before.
        Dispatch::drainMainQueue();
        std::vector<ScriptStart> out;
        for (const auto& url : urls) {
            out.push_back(testsupport::parseScriptURL(url));
        }
        urls.clear();
        return out;
    }

    // Builds the shape a read answers with: one object inside two arrays. A weight with a unit has
    // both in data, separated by a CR, as in "12.5\rkg".
    static nlohmann::json item(const std::string& type, const std::string& data) {
        return nlohmann::json::array({nlohmann::json::array({{{"type", type}, {"data", data}}})});
    }
    // Comparing parsed values keeps the tests independent of key order and spacing. A text that is
    // not JSON throws and so fails the test.
    static nlohmann::json parsed(const Result& r) { return nlohmann::json::parse(r.text); }

    std::vector<std::shared_ptr<sim::AdapterSimulator>> adapters;
    std::vector<std::shared_ptr<BlueSnapSmart>> devices;
};

// ---- discovery -----------------------------------------------------------------

TEST_F(BlueSnapDevice, FinderListsNamedAdaptersInOrderForTheWholeWindow) {
    addAdapter();
    auto nameless = std::make_shared<Nameless>();
    CB::PeripheralInfo info;
    info.advertisedServices.push_back(CB::CBUUID(sim::adapter::kServiceUUID));
    // The link is held by this local variable, so the nameless peripheral stays on the air for the
    // whole scan. Its absence from the result shows that it is skipped.
    auto link = CB::PeripheralLink::create(info, nameless);
    link->startAdvertising();
    sim::AdapterConfig second;
    second.name = "BlueSnap-0002";
    second.advertise = false;
    // Delays of 300 and 600 ms fix the order of discovery, so the expected list can be compared as
    // one string.
    addAdapter(second)->startAdvertising(300ms);
    sim::AdapterConfig twin;  // the same name again, from another peripheral
    twin.advertise = false;
    addAdapter(twin)->startAdvertising(600ms);

    Dispatch::Duration elapsed{};
    const auto realStart = std::chrono::steady_clock::now();
    // Names are separated by CR and kept once per peripheral, so the twin shows up as a second
    // BlueSnap-0001.
    EXPECT_EQ(onCallingThread([] { return BlueSnapSmartFinder::init()->getAvailableDevices(); }, &elapsed),
              (Result{0, "BlueSnap-0001\rBlueSnap-0002\rBlueSnap-0001"}));
    // All three names are known after 600 ms, yet the scan still uses its full five seconds of
    // virtual time.
    EXPECT_GE(elapsed, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 5s) << "the window costs no real time";
    // The finder lets go of its manager on the main queue, right after the scan.
    EXPECT_TRUE(Dispatch::runMainQueueUntil([] { return CB::Radio::managerCount() == 0; }, 5s))
        << "the finder's manager is dropped";
}

TEST_F(BlueSnapDevice, FinderWithoutAdaptersAndWithTheRadioOff) {
    // Finding nothing is a success with an empty text, which a caller can tell apart from the
    // radio being off below.
    EXPECT_EQ(onCallingThread([] { return BlueSnapSmartFinder::init()->getAvailableDevices(); }), (Result{0, ""}));
    addAdapter();
    CB::Radio::setPoweredOn(false);
    EXPECT_EQ(onCallingThread([] { return BlueSnapSmartFinder::init()->getAvailableDevices(); }),
              (Result{-99, "Bluetooth offline"}));
    // The manager's listing for the adapter kind answers the same.
    EXPECT_EQ(onCallingThread([] { return DeviceManager::shared().getBluetoothDevices("BlueSnapAdapter"); }),
              (Result{-99, "Bluetooth offline"}));
}

TEST_F(BlueSnapDevice, FinderLeavesRegisteredNamesOutWithoutReconnecting) {
    // Starts from the real kind and replaces only how a device is created, so the manager's type
    // lookup works as usual and ends up with the test's subclass.
    DeviceKind kind = BlueSnapSmart::deviceKind();
    kind.create = [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
        return std::make_shared<RegisteredUnlinked>(name, type);
    };
    DeviceKinds::registerKind(kind);
    RegisteredUnlinked::connects = 0;
    auto adapter = addAdapter();
    sim::AdapterConfig other;
    other.name = "BlueSnap-0002";
    addAdapter(other);

    // Registered through the manager, and not connected.
    ASSERT_EQ(onCallingThread([] { return DeviceManager::shared().connect(kName); }), kOk);
    // The manager returns the device because it is registered, although it has no link. This is
    // the state in which the finder has to leave its name out.
    ASSERT_FALSE(DeviceManager::shared().getConnectedDevice(kName, true)->isConnected());
    EXPECT_EQ(onCallingThread([] { return BlueSnapSmartFinder::init()->getAvailableDevices(); }),
              (Result{0, "BlueSnap-0002"}));
    // The one call is the manager's own. A second would mean that the scan had tried to bring the
    // link up.
    EXPECT_EQ(RegisteredUnlinked::connects, 1) << "the finder only looks";
    EXPECT_FALSE(adapter->connected());
}

// ---- connection ------------------------------------------------------------------

TEST_F(BlueSnapDevice, ConnectThroughTheManagerSwitchesNotificationsOn) {
    auto adapter = addAdapter();
    Dispatch::Duration elapsed{};
    EXPECT_EQ(onCallingThread([] { return DeviceManager::shared().connect(kName); }, &elapsed), kOk);
    EXPECT_GE(elapsed, 5s) << "the type lookup's scan window comes first";
    auto d = DeviceManager::shared().getConnectedDevice(kName, true);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isConnected());
    EXPECT_TRUE(adapter->connected());
    EXPECT_TRUE(adapter->link()->subscribed(CB::CBUUID(sim::adapter::kTransmitUUID)));
    // Called straight from the test thread: the refusal of a name already connected comes without
    // waiting, so the clock need not be stepped.
    EXPECT_EQ(DeviceManager::shared().connect(kName).code, -52);
    EXPECT_EQ(DeviceManager::shared().disconnect(kName), kOk);
    // Three seconds are well past the one second a dropped adapter needs to advertise again, so a
    // device still trying to reconnect would have done so.
    Clock::advance(3s);
    EXPECT_FALSE(adapter->connected()) << "no reconnection after a disconnect";
}

TEST_F(BlueSnapDevice, ConnectTimesOutCleanly) {
    struct Case {
        const char* what;
        std::string deviceName;
        bool modeCharacteristic;
    };
    // The first case has no adapter with a matching name, as names are compared exactly. In the
    // second the link comes up but the setup cannot be completed, so connect() has to undo it when
    // the time is up.
    const std::vector<Case> cases = {
        {"name differing in case", "bluesnap-0001", true},
        {"mode characteristic missing", kName, false},
    };
    for (const Case& c : cases) {
        sim::AdapterConfig config;
        config.modeCharacteristic = c.modeCharacteristic;
        auto adapter = addAdapter(config);
        auto d = device(c.deviceName);
        Dispatch::Duration elapsed{};
        EXPECT_EQ(onCallingThread([&] { return d->connect(); }, &elapsed), kTimeout) << c.what;
        EXPECT_GE(elapsed, 5s) << c.what;
        Clock::advance(100ms);
        // Not left looking connected with a link half up, and raw commands
        // fail instead of answering success.
        EXPECT_FALSE(d->isConnected()) << c.what;
        EXPECT_FALSE(adapter->connected()) << c.what;
        EXPECT_EQ(d->sendRawCommand("T"), kNoLink) << c.what;
        d->disconnect();
        // Both cases give their adapter the same name, so the first has to be gone before the next
        // one is added.
        adapters.clear();
        Clock::advance(1s);
    }
}

TEST_F(BlueSnapDevice, ReconnectsByItselfAfterALostLinkAndTheRadioComingBack) {
    auto adapter = addAdapter();
    // Counts the delegate calls, so the end of the test can show that two automatic reconnections
    // added none.
    struct Counter : BlueSnapSmartDelegate {
        int calls = 0;
        void blueSnapSmartDidConnect() override { ++calls; }
    };
    auto counter = std::make_shared<Counter>();
    auto d = device();
    d->setDelegate(counter);
    ASSERT_EQ(onCallingThread([&] { return d->connect(); }), kOk);
    EXPECT_EQ(counter->calls, 1);

    adapter->drop();
    Clock::advance(10ms);
    EXPECT_FALSE(d->isConnected()) << "at once";
    // One second until the adapter is back on the air, and the rest for the device to find it,
    // connect and subscribe again.
    Clock::advance(1500ms);  // advertises again after 1 s
    EXPECT_TRUE(d->isConnected());
    EXPECT_EQ(d->sendRawCommand("T"), kOk);
    Clock::advance(100ms);
    // The command reaching the scale shows that the device writes over the new link and not
    // through a characteristic left from the old one.
    EXPECT_EQ(adapter->scaleLines(), std::vector<std::string>{"T"});

    CB::Radio::setPoweredOn(false);
    Clock::advance(10ms);
    EXPECT_FALSE(d->isConnected());
    CB::Radio::setPoweredOn(true);
    Clock::advance(1s);
    EXPECT_TRUE(d->isConnected());
    EXPECT_EQ(counter->calls, 1) << "told only by connect()";
}

// ---- data ------------------------------------------------------------------------

TEST_F(BlueSnapDevice, ReadAnswersBeforeAnyLine) {
    // There is no adapter in this test. None of these calls waits for a notification, so they can
    // run on the test thread itself.
    auto d = device();
    EXPECT_EQ(d->read(ReadMode::Single, ReadType::Barcode), (Result{-50, "Plug-in got wrong parameters"}));
    EXPECT_EQ(d->read(ReadMode::Multiple, ReadType::None),
              (Result{-57, "Device \"BlueSnap Smart\" does not support \"Multiple\" read mode."}));
    EXPECT_EQ(d->read(ReadMode::None, ReadType::None).text,
              "Device \"BlueSnap Smart\" does not support \"\" read mode.");
    EXPECT_EQ(d->read(ReadMode::Last, ReadType::None), (Result{0, ""}));
    // The missing read command is reported before the missing link, and an empty command further
    // down counts as none.
    EXPECT_EQ(d->read(ReadMode::Single, ReadType::None), (Result{-11, "Scale is not configured"}));
    EXPECT_EQ(d->setScaleReadCommand("W"), kOk);
    EXPECT_EQ(d->getScaleReadCommand(), (Result{0, "W"}));
    EXPECT_EQ(d->setScaleReadCommand(""), kOk);
    EXPECT_EQ(d->read(ReadMode::Single, ReadType::None).code, -11);
    EXPECT_EQ(d->setScaleWeightPattern("([0-9.]+"), (Result{-12, "Provided pattern is not regex"}));
    EXPECT_EQ(d->setScaleWeightPattern("([0-9.]+)"), kOk);
    EXPECT_EQ(d->setScaleWeightPattern("(("), (Result{-12, "Provided pattern is not regex"}));
    // The valid pattern is still in place, so a refused one does not overwrite the setting.
    EXPECT_EQ(d->getScaleWeightPattern(), (Result{0, "([0-9.]+)"}));
    EXPECT_EQ(d->sendRawCommand("T"), kNoLink);
}

TEST_F(BlueSnapDevice, SingleAndLastReadsOfWeights) {
    sim::AdapterConfig config;
    config.weightLine = "ST,GS,  12.5 kg";
    // "ST,GS,  12.5 kg" with CR LF is 17 bytes, which makes five notifications, the last holding
    // nothing but the "\n".
    config.chunkSize = 4;  // each line over several notifications
    auto adapter = addAdapter(config);
    auto d = connected();
    ASSERT_EQ(d->setScaleReadCommand("W"), kOk);
    // The pattern finds the weight anywhere in the line, so the "ST,GS," prefix is skipped and the
    // two groups become number and unit.
    ASSERT_EQ(d->setScaleWeightPattern("([0-9.]+)\\s*(kg|g)"), kOk);

    EXPECT_EQ(parsed(onCallingThread([&] { return d->read(ReadMode::Single, ReadType::None); })),
              item("weight", "12.5\rkg"));
    EXPECT_EQ(adapter->scaleLines(), std::vector<std::string>{"W"});
    const auto writes = adapter->writes();
    ASSERT_FALSE(writes.empty());
    // The device adds the CR LF itself, as the read command was set as a bare "W".
    EXPECT_EQ(writes.back().bytes, bytes("W\r\n"));
    EXPECT_EQ(writes.back().type, CB::CBCharacteristicWriteType::WithoutResponse);
    // Answered from the stored response without asking the scale, so it does not block and can run
    // on the test thread.
    EXPECT_EQ(parsed(d->read(ReadMode::Last, ReadType::None)), item("weight", "12.5\rkg"));

    // A silent scale: the read times out, and a later line is still the last response.
    adapter->setScaleSilent(true);
    Dispatch::Duration elapsed{};
    EXPECT_EQ(onCallingThread([&] { return d->read(ReadMode::Single, ReadType::None); }, &elapsed), kTimeout);
    EXPECT_GE(elapsed, 5s);
    adapter->push("OVER");
    Clock::advance(100ms);
    // "OVER" does not match the pattern, so the whole line is returned as rawData. It counts
    // although no read was waiting for it.
    EXPECT_EQ(parsed(d->read(ReadMode::Last, ReadType::None)), item("rawData", "OVER"));
}

TEST_F(BlueSnapDevice, EveryLineIsOneReadingWhateverTheNotifications) {
    auto adapter = addAdapter();
    auto d = connected();
    ASSERT_EQ(d->onDataReceived("Raw", "Scale"), kOk);
    ASSERT_EQ(d->onWeightReceived("Weigh", "Scale"), kOk);
    // Anchored at both ends, so "1.5 kg" goes to the weight script and "A" and the accented word
    // go to the raw one. The single group leaves the unit out of data.
    ASSERT_EQ(d->setScaleWeightPattern("^([0-9.]+) kg$"), kOk);

    adapter->setChunkSize(0);
    adapter->mergeNextLines(2);
    adapter->push("A");
    adapter->push("1.5 kg");  // one notification: "A\r\n1.5 kg\r\n"
    // A character split across notifications, a notification that is not
    // UTF-8 (dropped), a line ending split between two.
    adapter->sendNotifications({bytes("\xC3"), bytes("\xA9t\xC3\xA9\r"), bytes("\xFF\xFE"), bytes("\n")}, 50ms, 10ms);
    Clock::advance(300ms);

    const auto started = scripts();
    // Three lines make three starts. The final "\n" closes the CR received before the dropped
    // bytes, so it does not count as an empty fourth line.
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].script, "Raw");
    EXPECT_EQ(started[0].param,
              nlohmann::json::parse(R"([[{"deviceName":"BlueSnap-0001","type":"rawData","data":"A"}]])"));
    EXPECT_EQ(started[1].script, "Weigh");
    EXPECT_EQ(started[1].param,
              nlohmann::json::parse(R"([[{"deviceName":"BlueSnap-0001","type":"weight","data":"1.5"}]])"));
    EXPECT_EQ(started[2].param[0][0]["data"], "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(parsed(d->read(ReadMode::Last, ReadType::None)), item("rawData", "\xC3\xA9t\xC3\xA9"));

    // Only the script name: nothing starts; none at all after the reset.
    ASSERT_EQ(d->onDataReceived("Raw", ""), kOk);
    adapter->push("B");
    Clock::advance(100ms);
    EXPECT_TRUE(scripts().empty());
    ASSERT_EQ(d->resetScriptEvents(), kOk);
    // This line matches the weight pattern, and the weight script was still set until the reset,
    // so the silence here comes from the reset alone.
    adapter->push("2 kg");
    Clock::advance(100ms);
    EXPECT_TRUE(scripts().empty());
}

TEST_F(BlueSnapDevice, RunawayWeightPatternDoesNotHoldTheMainQueue) {
    auto adapter = addAdapter();
    auto d = connected();
    // Each nested star multiplies the ways to divide up the run of "a", and the "c" that is
    // missing from the line makes a backtracking matcher try them. Thirty characters are enough to
    // keep it busy for a very long time.
    ASSERT_EQ(d->setScaleWeightPattern("((((((((((a*)*)*)*)*)*)*)*)*)*)*c"), kOk);
    adapter->setWeightLine(std::string(30, 'a'));
    adapter->setStreamRate(20);
    // Two seconds of the stream, 40 lines, in steps of 10 ms: no step holds
    // the main queue much longer than one line's budget.
    Dispatch::Duration worst{};
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        // Measured on the real clock, since the cost of matching does not show in virtual time.
        const auto before = std::chrono::steady_clock::now();
        Clock::advance(10ms);
        worst = std::max<Dispatch::Duration>(worst, std::chrono::steady_clock::now() - before);
    }
    EXPECT_LT(worst, 50ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // A line whose matching comes to nothing is still kept, as raw data.
    EXPECT_EQ(parsed(d->read(ReadMode::Last, ReadType::None)), item("rawData", std::string(30, 'a')));
    // The next line after the stream is the last response at once.
    adapter->setStreamRate(0);
    ASSERT_EQ(d->setScaleWeightPattern("([0-9.]+) *(kg)"), kOk);
    adapter->push("12.5 kg");
    Clock::advance(50ms);
    // After 50 ms the new line is already the last response, so the stream has left no backlog of
    // lines waiting to be matched.
    EXPECT_EQ(parsed(d->read(ReadMode::Last, ReadType::None)), item("weight", "12.5\rkg"));
}

// ---- configuration ---------------------------------------------------------------

TEST_F(BlueSnapDevice, BaudRateCommandsGoOneByOneAfterTheAdaptersAnswers) {
    auto adapter = addAdapter();
    auto d = connected();
    ASSERT_EQ(d->setScaleReadCommand("W"), kOk);
    // Empties the log after connecting, so that entry 0 below is the mode byte.
    adapter->clearLogs();

    // An unsupported rate, a leading space and a leading zero are all refused before anything is
    // queued, as the check after the loop shows.
    for (const char* bad : {"4800", " 9600", "09600"})
        EXPECT_EQ(d->setBaudRate(bad), (Result{-80, "Unknown error"})) << bad;
    EXPECT_FALSE(d->configurationPending());

    const auto start = Clock::now();
    // The call returns at once and the sequence runs as the clock moves. Until it ends, reads and
    // raw commands are refused, even the Last read that needs no link.
    EXPECT_EQ(d->setBaudRate("19200"), kOk);
    EXPECT_EQ(d->read(ReadMode::Last, ReadType::None), kConfigMode);
    EXPECT_EQ(d->read(ReadMode::Single, ReadType::None), kConfigMode);
    EXPECT_EQ(d->sendRawCommand("T"), kConfigMode);
    // Covers three pauses of one second, the reboot, the second before the adapter advertises
    // again and the reconnection.
    Clock::advance(6s);
    EXPECT_FALSE(d->configurationPending());

    const auto writes = adapter->writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].target, sim::AdapterWrite::Target::Mode);
    EXPECT_EQ(writes[0].bytes, std::vector<std::uint8_t>{0x03});
    const std::vector<std::string> expected = {"set ua b 19200\r\n", "save\r\n", "reboot\r\n"};
    // Starts at 1 because entry 0 is the mode byte, so command i is found at expected[i - 1].
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(writes[i].target, sim::AdapterWrite::Target::Write) << i;
        EXPECT_EQ(writes[i].bytes, bytes(expected[i - 1])) << i;
        EXPECT_EQ(writes[i].type, CB::CBCharacteristicWriteType::WithResponse) << i;
        // Each after its own pause of 1 s from the answer before it.
        EXPECT_GE(writes[i].at - writes[i - 1].at, 1s) << i;
        EXPECT_LT(writes[i].at - writes[i - 1].at, 1200ms) << i;
    }
    // Three gaps of less than 1200 ms add up to less than 3600 ms, so the bound also requires the
    // mode byte to go out right away.
    EXPECT_LT(writes[3].at - start, 3600ms);
    EXPECT_TRUE(adapter->scaleLines().empty()) << "no command reached the scale";
    EXPECT_EQ(adapter->reboots(), 1u);
    EXPECT_EQ(adapter->baudRate(), 19200u);

    // The reboot drops the link; the device reconnects by itself and reads again.
    EXPECT_TRUE(d->isConnected());
    adapter->setWeightLine("3.0 kg");
    // The read command set before the reboot is still in force. No weight pattern was set, so the
    // line comes back as rawData.
    EXPECT_EQ(parsed(onCallingThread([&] { return d->read(ReadMode::Single, ReadType::None); })),
              item("rawData", "3.0 kg"));
}

TEST_F(BlueSnapDevice, SecondBaudRateWhileOneIsPendingIsRefused) {
    auto adapter = addAdapter();
    auto d = connected();
    adapter->clearLogs();
    ASSERT_EQ(d->setBaudRate("19200"), kOk);
    EXPECT_EQ(d->setBaudRate("38400"), kConfigMode);
    // The rate is checked before the pending state, so a bad one answers -80 even in the middle of
    // a configuration.
    EXPECT_EQ(d->setBaudRate("4800"), (Result{-80, "Unknown error"}));
    Clock::advance(6s);
    EXPECT_EQ(adapter->commands(), (std::vector<std::string>{"set ua b 19200", "save", "reboot"}));
    EXPECT_EQ(adapter->baudRate(), 19200u);
    // Once it is done and the adapter is back, the next one is taken.
    ASSERT_TRUE(d->isConnected());
    EXPECT_EQ(d->setBaudRate("38400"), kOk);
    Clock::advance(6s);
    EXPECT_EQ(adapter->baudRate(), 38400u);
}

TEST_F(BlueSnapDevice, BaudRateWithoutALinkAnswersMinus10AndQueuesNothing) {
    auto d = device();
    EXPECT_EQ(d->setBaudRate("9600"), kNoLink);
    EXPECT_FALSE(d->configurationPending());
    // Code 0 rather than -13 confirms that the refused call did not leave the device in
    // configuration mode.
    EXPECT_EQ(d->read(ReadMode::Last, ReadType::None), (Result{0, ""}));
}

TEST_F(BlueSnapDevice, ConfigurationEndsWhenTheAdapterFallsSilentOrTheLinkDrops) {
    auto adapter = addAdapter();
    auto d = connected();
    ASSERT_EQ(d->setScaleReadCommand("W"), kOk);

    // Silent in command mode: after 10 s the configuration is given up.
    adapter->setCommandAnswers(false);
    adapter->clearLogs();
    ASSERT_EQ(d->setBaudRate("9600"), kOk);
    // Steps of 9 s and 1.5 s bracket the limit: still pending at 9 s, given up by 10.5 s.
    Clock::advance(9s);
    EXPECT_TRUE(d->configurationPending());
    Clock::advance(1500ms);
    EXPECT_FALSE(d->configurationPending());
    // The first command waits for the adapter's answer to the mode byte, and as none came, no
    // command was sent.
    EXPECT_EQ(adapter->writes().size(), 1u) << "only the mode byte went out";
    EXPECT_EQ(d->read(ReadMode::Last, ReadType::None).code, 0);

    // The link lost in the middle: what is left is dropped and, once the
    // adapter is back in stream mode, nothing of it reaches the scale.
    adapter->drop();  // back in stream mode, answering again
    adapter->setCommandAnswers(true);
    Clock::advance(1500ms);
    ASSERT_TRUE(d->isConnected());
    adapter->clearLogs();
    ASSERT_EQ(d->setBaudRate("38400"), kOk);
    // The first command leaves after its pause of one second and the next is due about a second
    // later, so the drop falls between the two.
    Clock::advance(1100ms);  // the first command is out
    adapter->drop();
    Clock::advance(10ms);
    EXPECT_FALSE(d->configurationPending());
    // Long enough for the reconnection and for "save" and "reboot" to have followed if they were
    // still queued. They would show up as scale lines, since the adapter is back in stream mode.
    Clock::advance(3s);
    EXPECT_TRUE(d->isConnected());
    EXPECT_TRUE(adapter->scaleLines().empty());
    EXPECT_EQ(adapter->commands(), std::vector<std::string>{"set ua b 38400"});
    EXPECT_EQ(adapter->reboots(), 0u);
}

}  // namespace
