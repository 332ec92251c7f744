// The simulated BlueSnap Smart adapter and its scale, driven through the
// Bluetooth LE stand-in by a small central of the test's own (never the
// plug-in's device code). Command bytes are built here from the adapter's
// published command table. On the virtual clock; the test thread is the
// main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/CoreBluetooth/CBSimulation.h"
#include "Platform/CoreBluetooth/CoreBluetooth.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Adapter/AdapterSimulator.h"

using namespace std::chrono_literals;
using CB::CBUUID;
using Dispatch::Clock;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The adapter's identifiers and mode values as the adapter's documentation
// gives them.
const char* kService = "175f8f23-a570-49bd-9627-815a6a27de2a";
// The service above is in lower case and the characteristics are in upper case. It makes no
// difference to the scan or to the comparisons, which go through CBUUID, but the table test
// expects UUIDString to give upper case.
const char* kWrite = "1CCE1EA8-BD34-4813-A00A-C76E028FADCB";
const char* kTransmit = "CACC07FF-FFFF-4C48-8FAE-A9EF71B75E26";
const char* kMode = "20B9794F-DA1A-4D14-8014-A0FB9CEFB2F7";
// The adapter is expected to answer CMD to 3 and END to 1 when the byte is written to the mode
// characteristic.
const std::uint8_t kCommandModeByte = 3;
const std::uint8_t kStreamModeByte = 1;

// Both helpers copy byte for byte without any encoding check, so a notification that is not valid
// UTF-8 survives the trip into a string and can be compared exactly.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A central that finds the adapter by name, connects it, lists every
// characteristic and switches notifications on for all of them.
class Central : public CB::CBCentralManagerDelegate, public CB::CBPeripheralDelegate {
public:
    explicit Central(std::string wanted) : wanted_(std::move(wanted)) {}

    // Scanning waits for this callback because a scan needs a powered-on radio. A later change
    // back to PoweredOn starts a scan again, so a test need not restart it.
    void centralManagerDidUpdateState(CB::CBCentralManager& central) override {
        if (central.state() == CB::CBManagerState::PoweredOn)
            central.scanForPeripherals(std::vector<CBUUID>{CBUUID(kService)});
    }
    void centralManagerDidDiscover(CB::CBCentralManager& central, const std::shared_ptr<CB::CBPeripheral>& p,
                                   const CB::CBAdvertisementData&, int) override {
        // Recorded before the name check, so found also shows peripherals the central does not
        // connect to. One without a name is entered as an empty string.
        found.push_back(p->name().value_or(""));
        if (p->name() != wanted_) return;
        // Core Bluetooth leaves it to the app to keep a discovered peripheral alive while
        // connecting, and send() and sendMode() need it later.
        peripheral = p;
        p->setDelegate(self);
        central.connect(p);
        central.stopScan();
    }
    void centralManagerDidConnect(CB::CBCentralManager&, const std::shared_ptr<CB::CBPeripheral>& p) override {
        events.push_back("connected");
        p->discoverServices();
    }
    // The characteristics belong to the lost connection, so they are cleared, and send() and
    // sendMode() fail their assertion until discovery has run again. The new scan lets the central
    // reconnect without help from the test. A disconnect without an error is logged with code 0.
    void centralManagerDidDisconnectPeripheral(CB::CBCentralManager& central, const std::shared_ptr<CB::CBPeripheral>&,
                                               const std::optional<CB::CBError>& e) override {
        events.push_back("disconnected " + std::to_string(e ? e->code : 0));
        write.reset();
        mode.reset();
        central.scanForPeripherals(std::vector<CBUUID>{CBUUID(kService)});
    }
    void peripheralDidDiscoverServices(const std::shared_ptr<CB::CBPeripheral>& p,
                                       const std::optional<CB::CBError>&) override {
        auto services = p->services();
        // The empty filter asks for every characteristic of each service, which is how the 180A
        // entry gets into the table as well.
        for (auto& s : services.value_or(std::vector<std::shared_ptr<CB::CBService>>{}))
            p->discoverCharacteristics(std::nullopt, s);
    }
    void peripheralDidDiscoverCharacteristics(const std::shared_ptr<CB::CBPeripheral>& p,
                                              const std::shared_ptr<CB::CBService>& s,
                                              const std::optional<CB::CBError>&) override {
        auto list = s->characteristics();
        for (auto& c : list.value_or(std::vector<std::shared_ptr<CB::CBCharacteristic>>{})) {
            // The properties are printed as a decimal bit mask: 12 is 8 for write plus 4 for write
            // without response, and 10 is 8 for write plus 2 for read.
            table.push_back(s->UUID().UUIDString() + " " + c->UUID().UUIDString() + " " +
                            std::to_string(c->properties()));
            if (c->UUID() == CBUUID(kWrite)) write = c;
            if (c->UUID() == CBUUID(kMode)) mode = c;
            if (c->properties() & CB::CBCharacteristicPropertyNotify) p->setNotifyValue(true, c);
        }
    }
    // Adds one entry per notification and joins nothing, so a test can check exactly where the
    // adapter cut or merged its lines.
    void peripheralDidUpdateValue(const std::shared_ptr<CB::CBPeripheral>&,
                                  const std::shared_ptr<CB::CBCharacteristic>& c,
                                  const std::optional<CB::CBError>&) override {
        received.push_back(text(c->value().value_or(Bytes{})));
    }
    // Core Bluetooth calls this for writes with response, so a plain send() leaves no entry in
    // events.
    void peripheralDidWriteValue(const std::shared_ptr<CB::CBPeripheral>&, const std::shared_ptr<CB::CBCharacteristic>&,
                                 const std::optional<CB::CBError>& e) override {
        events.push_back(e ? "write refused" : "write confirmed");
    }

    // The text goes out as it is, so the caller supplies the CR LF. A failed assertion leaves this
    // helper but does not stop the test that called it.
    void send(const std::string& s,
              CB::CBCharacteristicWriteType type = CB::CBCharacteristicWriteType::WithoutResponse) {
        ASSERT_TRUE(peripheral && write);
        peripheral->writeValue(bytes(s), write, type);
    }
    // Written with response because the mode characteristic offers read and write but not write
    // without response.
    void sendMode(std::uint8_t value) {
        ASSERT_TRUE(peripheral && mode);
        peripheral->writeValue(Bytes{value}, mode, CB::CBCharacteristicWriteType::WithResponse);
    }
    std::string joined() const {
        std::string all;
        for (auto& r : received) all += r;
        return all;
    }

    // Weak, because a shared pointer to itself would keep the central alive forever. It has to be
    // set before the manager is made, since discovery hands it to the peripheral as its delegate.
    std::weak_ptr<Central> self;
    std::shared_ptr<CB::CBCentralManager> manager;
    std::shared_ptr<CB::CBPeripheral> peripheral;
    std::shared_ptr<CB::CBCharacteristic> write, mode;
    std::vector<std::string> found, events, table, received;

private:
    std::string wanted_;
};

class AdapterSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual clock comes first, so that whatever the test creates afterwards runs on time
        // that moves only through Clock::advance.
        Clock::useVirtual();
        // Turns a report from the dispatch guard into a failure of the running test, where it
        // would otherwise need a check of its own.
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
        CB::Radio::setPoweredOn(true);
    }
    void TearDown() override {
        // The manager is released while its delegate still exists, then the central and the
        // adapter. settle() then runs what this has queued before the state shared between tests
        // is put back.
        if (central) central->manager.reset();
        central.reset();
        adapter.reset();
        settle();
        // A test that ends early in its radio-off part would otherwise hand the next one a radio
        // that is switched off.
        CB::Radio::setPoweredOn(true);
        settle();
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    // Moves no time but runs what is already due, so tests can tell an immediate answer from one
    // that needs a delay.
    static void settle() { Clock::advance(0ms); }

    // Makes the adapter and a central connected to it with notifications on.
    void connect(sim::AdapterConfig config = {}) {
        adapter = sim::AdapterSimulator::create(config);
        central = std::make_shared<Central>(config.name);
        central->self = central;
        central->manager = CB::CBCentralManager::create(central);
        // Long enough for scan, connection, discovery and subscription at the default settings,
        // where the link is up at about 120 ms.
        Clock::advance(200ms);
        ASSERT_TRUE(adapter->connected());
        ASSERT_TRUE(adapter->link()->subscribed(CBUUID(kTransmit)));
        // Drops what the setup produced, so tests compare against their own traffic alone. found
        // and table are kept because the advertising test reads them after connecting.
        central->received.clear();
        central->events.clear();
    }

    std::shared_ptr<sim::AdapterSimulator> adapter;
    std::shared_ptr<Central> central;
};

TEST_F(AdapterSimTest, AdvertisesTheServiceUnderItsNameWithTheThreeCharacteristics) {
    connect();
    EXPECT_EQ(central->found, (std::vector<std::string>{"BlueSnap-0001"}));
    EXPECT_FALSE(adapter->advertising());  // one connection at a time
    const std::string service = "175F8F23-A570-49BD-9627-815A6A27DE2A ";
    EXPECT_EQ(central->table,
              (std::vector<std::string>{service + "1CCE1EA8-BD34-4813-A00A-C76E028FADCB 12",  // write, write w/o resp.
                                        service + "CACC07FF-FFFF-4C48-8FAE-A9EF71B75E26 16",  // notify
                                        service + "20B9794F-DA1A-4D14-8014-A0FB9CEFB2F7 10",  // read, write
                                        "180A 2A29 2"}));
}

TEST_F(AdapterSimTest, FaultsMissingModeCharacteristicAndSlowDiscovery) {
    sim::AdapterConfig config;
    config.name = "BlueSnap-0002";
    config.modeCharacteristic = false;
    adapter = sim::AdapterSimulator::create(config);
    // Set before the central exists, so that both of its discovery steps, services and then
    // characteristics, are slowed down.
    adapter->setDiscoveryDelay(2s);
    central = std::make_shared<Central>("BlueSnap-0002");
    central->self = central;
    central->manager = CB::CBCentralManager::create(central);
    Clock::advance(2s);
    EXPECT_TRUE(central->table.empty());  // services answered, characteristics not yet
    // The characteristics are due at 120 + 2000 + 2000 = 4120 ms, and the two steps together reach
    // 4200 ms.
    Clock::advance(2200ms);               // connected at 120 ms, each discovery 2 s
    EXPECT_EQ(central->table.size(), 3u);
    EXPECT_TRUE(central->write);
    EXPECT_FALSE(central->mode);
}

TEST_F(AdapterSimTest, ScaleAnswersItsReadCommandInChosenChunks) {
    sim::AdapterConfig config;
    config.weightLine = "12.5 kg";
    // The answer "12.5 kg" with its CR LF is nine bytes, so chunks of three give exactly three
    // notifications, the last one carrying the line ending.
    config.chunkSize = 3;
    connect(config);
    central->send("W\r\n");
    // Stopping at 19 ms and then adding 1 ms pins the scale's answer to 20 ms after the command.
    Clock::advance(19ms);
    EXPECT_TRUE(central->received.empty());
    Clock::advance(1ms);
    EXPECT_EQ(central->received, (std::vector<std::string>{"12.", "5 k", "g\r\n"}));

    // Other lines reach the scale but get no answer; a command split over
    // writes is still one line; a silent scale answers nothing.
    central->received.clear();
    adapter->setWeightLine("0.75 lb");
    // With size 0 the nine bytes of "0.75 lb" and its CR LF arrive in one notification.
    adapter->setChunkSize(0);
    central->send("Z\r\n");
    central->send("W");
    central->send("\r\n");
    Clock::advance(100ms);
    EXPECT_EQ(central->received, (std::vector<std::string>{"0.75 lb\r\n"}));
    adapter->setScaleSilent(true);
    central->send("W\r\n");
    Clock::advance(100ms);
    // Still the one entry from before, since received was not cleared after the scale was made
    // silent.
    EXPECT_EQ(central->received.size(), 1u);
    // The log has each line without its ending, including the unanswered "Z" and the "W" sent
    // while the scale was silent.
    EXPECT_EQ(adapter->scaleLines(), (std::vector<std::string>{"W", "Z", "W", "W"}));
}

TEST_F(AdapterSimTest, NotificationShapes) {
    connect();
    // The cases share one connection and run in order. Settings carry over: the third case puts CR
    // LF back after the LF case, and the long line after it relies on that.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    } cases[] = {
        {"CR only",
         [&] {
             adapter->setLineEnding(sim::LineEnding::CR);
             adapter->push("1.0 kg");
         },
         {"1.0 kg\r"}},
        {"LF only",
         [&] {
             adapter->setLineEnding(sim::LineEnding::LF);
             adapter->push("2.0 kg");
         },
         {"2.0 kg\n"}},
        {"two lines in one notification",
         [&] {
             adapter->setLineEnding(sim::LineEnding::CRLF);
             // The merge covers the next two lines and then ends, so the long line in the
             // following case is sent on its own again.
             adapter->mergeNextLines(2);
             adapter->push("A");
             adapter->push("B");
         },
         {"A\r\nB\r\n"}},
        {"a long line over several notifications",
         [&] { adapter->push("123456789012345678901234.5 kg"); },
         {"12345678901234567890", "1234.5 kg\r\n"}},
        {"exact notifications, not UTF-8 on their own",
         [&] {
             // These bytes go out as given, with no line ending added and no regard for
             // characters: 0xC3 and 0xA9 form one UTF-8 character that is split here.
             adapter->sendNotifications({{0xC3}, {0xA9, '\r', '\n'}});
         },
         {"\xC3", "\xA9\r\n"}},
    };
    // The long line has 29 characters plus CR LF, 31 bytes in all, so it is expected as 20 bytes
    // followed by 11.
    for (auto& c : cases) {
        central->received.clear();
        c.act();
        Clock::advance(10ms);
        EXPECT_EQ(central->received, c.expected) << c.what;
    }
}

TEST_F(AdapterSimTest, PushLaterAndStreamAtARate) {
    connect();
    adapter->setWeightLine("5.00 kg");
    adapter->push("hello", 500ms);
    Clock::advance(499ms);
    EXPECT_TRUE(central->received.empty());
    Clock::advance(1ms);
    EXPECT_EQ(central->received, (std::vector<std::string>{"hello\r\n"}));

    central->received.clear();
    adapter->setStreamRate(20);
    // Twenty lines a second means one every 50 ms, the first after one full interval. A line sent
    // at once would make 21 by the end of this step.
    Clock::advance(1s);
    EXPECT_EQ(central->received.size(), 20u);
    EXPECT_EQ(central->received.back(), "5.00 kg\r\n");
    adapter->setStreamRate(0);
    Clock::advance(1s);
    EXPECT_EQ(central->received.size(), 20u);
}

TEST(AdapterWireTest, DecodesTheConfigurationCommands) {
    using sim::adapter::CommandKind;
    // The decoder ignores letter case but is strict otherwise: one space, no leading zero, nothing
    // after the rate and a whole-word match, so "saved" is not "save". The rate is 0 for
    // everything except a valid baud command.
    struct Case {
        const char* line;
        CommandKind kind;
        std::uint32_t rate;
    } cases[] = {
        {"set ua b 9600", CommandKind::SetBaudRate, 9600},
        {"set ua b 1500000", CommandKind::SetBaudRate, 1500000},
        {"SET UA B 115200", CommandKind::SetBaudRate, 115200},
        {"save", CommandKind::Save, 0},
        {"reboot", CommandKind::Reboot, 0},
        {"set ua b 4800", CommandKind::Invalid, 0},  // a rate the adapter cannot take
        {"set ua b 09600", CommandKind::Invalid, 0},
        {"set ua b  9600", CommandKind::Invalid, 0},
        {"set ua b 9600x", CommandKind::Invalid, 0},
        {"set ua b", CommandKind::Invalid, 0},
        {"saved", CommandKind::Invalid, 0},
        {"", CommandKind::Invalid, 0},
    };
    for (const auto& c : cases) {
        auto command = sim::adapter::decodeCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.baudRate, c.rate) << c.line;
    }
}

TEST(AdapterWireTest, LineSplitterEndsLinesAndStaysBounded) {
    // With a limit of 8, the "\n" that opens the second piece completes the CR LF of "ab" and adds
    // no line, while the lone "\n" after "ef\n" gives an empty one. The ten digits have no ending,
    // so "01234567" is cut off as a line and "89" stays pending.
    sim::adapter::LineSplitter splitter(8);
    std::vector<std::string> lines;
    for (const char* piece : {"ab\r", "\ncd\ref\n", "\n", "0123456789"}) {
        auto got = splitter.feed(bytes(piece));
        lines.insert(lines.end(), got.begin(), got.end());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "ef", "", "01234567"}));
    EXPECT_EQ(splitter.pending(), "89");
}

// The configuration sequence: command mode, the three commands, the reboot
// that drops the link, and advertising again one second later.
TEST_F(AdapterSimTest, CommandModeConfiguresTheBaudRateAndRebootDropsTheLink) {
    connect();
    central->sendMode(kCommandModeByte);
    settle();
    EXPECT_EQ(central->received, (std::vector<std::string>{"CMD\r\n"}));
    EXPECT_EQ(adapter->mode(), sim::AdapterMode::Command);

    // Nothing goes to or comes from the scale in command mode.
    adapter->push("9.99 kg");
    for (const std::string& command :
         {std::string("set ua b ") + "19200" + "\r\n", std::string("save\r\n"), std::string("set ua b 4800\r\n")})
        central->send(command, CB::CBCharacteristicWriteType::WithResponse);
    settle();
    EXPECT_EQ(central->received, (std::vector<std::string>{"CMD\r\n", "AOK\r\n", "AOK\r\n", "ERR\r\n"}));
    EXPECT_TRUE(adapter->scaleLines().empty());
    // The new rate is stored by "save" but takes effect with the reboot, so the two values differ
    // until then. The refused 4800 changes neither.
    EXPECT_EQ(adapter->savedBaudRate(), 19200u);
    EXPECT_EQ(adapter->baudRate(), 9600u);  // until the reboot

    central->received.clear();
    central->events.clear();
    central->send("reboot\r\n", CB::CBCharacteristicWriteType::WithResponse);
    settle();
    EXPECT_EQ(central->received, (std::vector<std::string>{"Rebooting\r\n"}));
    Clock::advance(50ms);
    // The reboot command is still confirmed before the link goes, so the central sees both events
    // in this order.
    EXPECT_EQ(central->events, (std::vector<std::string>{"write confirmed", "disconnected 7"}));
    EXPECT_FALSE(adapter->connected());
    EXPECT_EQ(adapter->baudRate(), 19200u);
    EXPECT_EQ(adapter->reboots(), 1u);
    // The checks at 999 ms and 1 ms later pin the restart of advertising to one second after the
    // link dropped, which was at the end of the 50 ms step.
    Clock::advance(999ms);
    EXPECT_FALSE(adapter->advertising());
    Clock::advance(1ms);
    EXPECT_TRUE(adapter->advertising());
    // The central reconnects by itself here, because its disconnect callback has already started a
    // new scan.
    Clock::advance(200ms);
    EXPECT_TRUE(adapter->connected());
    EXPECT_EQ(adapter->mode(), sim::AdapterMode::Stream);

    // The log keeps every write with its characteristic, type and time.
    auto writes = adapter->writes();
    // An assertion rather than an expectation, because the indexes below would run past a shorter
    // log. Entry 0 is the mode byte, 1 to 3 are the first three commands and 4 is the reboot.
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[0].target, sim::AdapterWrite::Target::Mode);
    EXPECT_EQ(writes[0].bytes, Bytes{0x03});
    EXPECT_EQ(writes[0].type, CB::CBCharacteristicWriteType::WithResponse);
    EXPECT_EQ(text(writes[4].bytes), "reboot\r\n");
    EXPECT_EQ(adapter->commands(), (std::vector<std::string>{"set ua b 19200", "save", "set ua b 4800", "reboot"}));
}

TEST_F(AdapterSimTest, StreamModeByteLeavesCommandModeAndSilentAnswersFault) {
    connect();
    // Only the answers are switched off. The adapter still enters command mode, which shows in
    // "save" being logged as a command.
    adapter->setCommandAnswers(false);
    central->sendMode(kCommandModeByte);
    central->send("save\r\n", CB::CBCharacteristicWriteType::WithResponse);
    settle();
    EXPECT_TRUE(central->received.empty());
    EXPECT_EQ(adapter->commands(), (std::vector<std::string>{"save"}));
    // Switched back on before the mode byte is sent, so that leaving command mode is answered with
    // END.
    adapter->setCommandAnswers(true);
    central->sendMode(kStreamModeByte);
    settle();
    EXPECT_EQ(central->received, (std::vector<std::string>{"END\r\n"}));
    central->send("W\r\n");
    Clock::advance(20ms);
    EXPECT_EQ(central->received.back(), "0.00 kg\r\n");
}

TEST_F(AdapterSimTest, DropAndRadioOff) {
    connect();
    central->sendMode(kCommandModeByte);
    // The drop is due 300 ms later, which leaves time for the mode write to be confirmed first.
    adapter->drop(300ms);
    Clock::advance(300ms);
    EXPECT_EQ(central->events, (std::vector<std::string>{"write confirmed", "disconnected 7"}));
    EXPECT_EQ(adapter->mode(), sim::AdapterMode::Stream);  // a lost link ends command mode
    // One second until the adapter advertises again, then 200 ms for the waiting central to find
    // and connect it.
    Clock::advance(1s);
    Clock::advance(200ms);
    EXPECT_TRUE(adapter->connected());

    // Radio off: the link ends and nothing is found; on again, it is.
    CB::Radio::setPoweredOn(false);
    settle();
    EXPECT_FALSE(adapter->connected());
    // Cleared after the link has ended, so that anything listed during the next second would have
    // been found with the radio off.
    central->found.clear();
    Clock::advance(1s);
    EXPECT_TRUE(central->found.empty());
    CB::Radio::setPoweredOn(true);
    Clock::advance(200ms);
    EXPECT_EQ(central->found, (std::vector<std::string>{"BlueSnap-0001"}));
    EXPECT_TRUE(adapter->connected());
}

}  // namespace
