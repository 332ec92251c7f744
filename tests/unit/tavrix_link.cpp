// The sled library against the simulated sled: acceptance, identification
// and the connect-time commands for several models and firmwares, the
// facade's state and device information, and the packet link's failures.
#include <algorithm>
#include <atomic>
#include <thread>

#include "Platform/UIKit/UIApplication.h"
#include "Tavrix/Library/link/EAStream.h"
#include "Tavrix/Library/link/TVUNICommRunLoop.h"
#include "tests/support/tavrix_rig.h"

namespace tavrix_test {
namespace {

using FaultSpec = sim::FaultPlan;
using sim::ReplyFault;
using sim::SledConfig;

// Runs `work` on the global queue while the test thread drives the clock.
template <typename F>
auto offMain(F work) {
    using R = decltype(work());
    auto result = std::make_shared<std::optional<R>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    Dispatch::Queue::global().async([=] {
        *result = work();
        *done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done->load(); }, 40s));
    return result->value_or(R{});
}

void expectConnectSequence(const sim::SledSimulator& sled) {
    const auto expected = sim::expectedConnectCommands(sled.config());
    const auto log = sled.commandLog();
    ASSERT_EQ(log.size(), expected.size()) << sled.config().modelNumber << " " << sled.config().firmwareRevision;
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].channel, expected[i].channel);
        EXPECT_EQ(log[i].code, expected[i].code);
        if (expected[i].dataIsPrefix) {
            ASSERT_GE(log[i].data.size(), expected[i].data.size());
            EXPECT_TRUE(std::equal(expected[i].data.begin(), expected[i].data.end(), log[i].data.begin()));
        } else {
            EXPECT_EQ(log[i].data, expected[i].data);
        }
    }
}

using TavrixConnect = SledRig;

TEST_F(TavrixConnect, DefaultSledConnectsWithItsCommandSequence) {
    attach();
    ASSERT_TRUE(connect());
    expectConnectSequence(*sled);
    Varda& varda = Varda::sharedDevice();
    EXPECT_EQ(varda.fwVer(), 5060);
    EXPECT_EQ(varda.fwVerEmsr(), 2015);
    EXPECT_EQ(varda.nChannels(), 2);

    Tavrix& tavrix = Tavrix::sharedDevice();
    EXPECT_EQ(tavrix.connstate(), TVConnState::Connected);
    EXPECT_EQ(tavrix.currentConnState(), "100000");
    LibError error;
    auto info = tavrix.getConnectedDeviceInfo(0, &error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "VardaPro7");
    EXPECT_EQ(info->model, "OBCMR6");
    EXPECT_EQ(info->firmwareRevision, "5.60.0");
    EXPECT_EQ(info->serialNumber, "SLD-0001");
    EXPECT_FALSE(tavrix.getConnectedDeviceInfo(4, &error));
    EXPECT_EQ(error.code, -16);
    EXPECT_EQ(error.message, "No such device exists");
    EXPECT_TRUE(tavrix.isPresent(0));
    EXPECT_FALSE(tavrix.isPresent(5));
    EXPECT_EQ(tavrix.sdkVersion(), 202);
    // Features are announced once connected: engine kind 1 (Opticon), RF reader.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard g(recorder->m);
        return std::count(recorder->features.begin(), recorder->features.end(), std::make_pair(1, 1)) == 1 &&
               std::count(recorder->features.begin(), recorder->features.end(), std::make_pair(5, 1)) == 1;
    }));

    tavrix.disconnect();
    EXPECT_EQ(recorder->lastState(), 0);
    EXPECT_FALSE(tavrix.getConnectedDeviceInfo(0, &error));
    EXPECT_EQ(error.message, "No such device connected");
}

struct ModelCase {
    const char* label;
    SledConfig config;
    int fwVer;
    std::string revision;
    int feature0, feature1, feature5;
};

TEST_F(TavrixConnect, ModelAndFirmwareChooseTheConnectCommands) {
    SledConfig oldCode;
    oldCode.modelNumber = "CBAMBL";  // Code engine, stripe reader, Bluetooth
    oldCode.firmwareRevision = "2.05";
    SledConfig clock;
    clock.modelNumber = "XBPMEVRF";  // EV: clock set at connect
    clock.firmwareRevision = "2.43";
    SledConfig asked;
    asked.modelNumber = "CMPM";
    asked.firmwareRevision = "1.5.22.7";
    asked.firmwareOnAccessory = false;  // the sled is asked for its identity
    SledConfig updater;
    updater.protocolStrings = {"com.tavrix.varda.pro.bar", "com.apple.accessory.updater.app"};
    SledConfig longModel;
    longModel.modelNumber = "XXXXXXXXXXXXXXXXXXXXRF";  // RF past the tenth code does not count

    const ModelCase cases[] = {
        {"code engine, old firmware", oldCode, 2005, "2.05.0", 2, 2, 0},
        {"clock", clock, 2043, "2.43.0", 17, 1, 1},
        {"identity query", asked, 5022, "5.22.7", 7, 0, 0},
        {"firmware updater", updater, 5060, "5.60.0", 6, 1, 1},
        {"long model", longModel, 5060, "5.60.0", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        attach(c.config);
        ASSERT_TRUE(connect());
        expectConnectSequence(*sled);
        Varda& varda = Varda::sharedDevice();
        EXPECT_EQ(varda.fwVer(), c.fwVer);
        EXPECT_EQ(varda.firmwareRevision(), c.revision);
        LibError error{1, "", "", std::nullopt};
        EXPECT_EQ(varda.getSupportedFeature(0, &error), c.feature0);
        if (c.feature0 == 0) {
            EXPECT_EQ(error.code, 0);
        }
        EXPECT_EQ(varda.getSupportedFeature(1, nullptr), c.feature1);
        EXPECT_EQ(varda.getSupportedFeature(5, nullptr), c.feature5);
        if (std::string(c.label) == "firmware updater") {
            EXPECT_TRUE(varda.lamVarda());
            EXPECT_EQ(varda.nChannels(), 1);
            EXPECT_EQ(varda.idleTimeoutSeconds(), 7200.0);
        }
        if (std::string(c.label) == "code engine, old firmware") {
            // The check runs on a thread of its own, outside the clock.
            EXPECT_TRUE(Dispatch::runMainQueueUntil([&] { return varda.btFeature() == 1; }, 5s));
        }
        Tavrix::sharedDevice().disconnect();
        sled->detach();
        waitFor([] { return !EAManager::sharedManager().connected(); }, 5s);
        sled.reset();
        sled = nullptr;
    }
}

TEST_F(TavrixConnect, ShortIdentityReplyFailsTheIdentificationCleanly) {
    SledConfig config;
    config.firmwareOnAccessory = false;
    attach(config);
    sled->setIdentityFields(std::vector<std::string>{"SLD-0001", "Tavrix", "VardaPro7"});
    Tavrix::sharedDevice().connect();
    EXPECT_TRUE(waitFor([&] { return sled->commandLog().size() == 1; }));
    waitFor([] { return false; }, 2s);
    EXPECT_EQ(sled->commandLog().size(), 1u);  // no set-up after the identity query
    EXPECT_EQ(Varda::sharedDevice().connstate(), TVConnState::Connecting);
    // The sled never counts as connected.
    EXPECT_EQ(std::count(recorder->states.begin(), recorder->states.end(), 2), 0);
    EXPECT_EQ(Varda::sharedDevice().fwVer(), 0);
}

TEST_F(TavrixConnect, AcceptsSledsByNameAndProtocolCount) {
    Varda& varda = Varda::sharedDevice();
    const std::vector<std::string> two{Varda::kProtocolBar, Varda::kProtocolMsr};
    const std::vector<std::string> one{Varda::kProtocolBar};
    // Disconnected: every sled is refused.
    EXPECT_FALSE(varda.accessoryShouldConnect("VardaPro7", two));
    varda.tavrixconnect();
    EXPECT_EQ(varda.accessoryShouldConnect("VARDA PRO 7 Max", one), one);
    EXPECT_EQ(varda.accessoryShouldConnect("varda pro 7", two), two);
    EXPECT_EQ(varda.nChannels(), 2);
    EXPECT_EQ(varda.accessoryShouldConnect("VardaNova", two), two);
    EXPECT_FALSE(varda.accessoryShouldConnect("VardaNova", one));
    EXPECT_EQ(varda.accessoryShouldConnect("R-Pay Mini", two), two);
    EXPECT_FALSE(varda.accessoryShouldConnect("Omnira", two));
    EXPECT_TRUE(varda.accessoryShouldConnect("VardaTab", {Varda::kProtocolBar, "com.apple.accessory.updater.app.x"}));
    EXPECT_TRUE(varda.lamVarda());
    EXPECT_EQ(varda.nChannels(), 1);
    varda.disconnect();
}

TEST_F(TavrixConnect, ProtocolsMatchExactlyButNamesByPrefixInAnyCase) {
    SledConfig config;
    config.name = "VARDAPRO7";
    config.protocolStrings = {"COM.TAVRIX.VARDA.PRO.BAR", "COM.TAVRIX.VARDA.PRO.MSR"};
    attach(config);
    EXPECT_TRUE(EAManager::sharedManager().isAccessoryPresent("Varda"));
    EXPECT_TRUE(EAManager::sharedManager().isAccessoryPresent("COM.TAVRIX.VARDA.PRO.MSR"));
    EXPECT_FALSE(EAManager::sharedManager().isAccessoryPresent("com.tavrix.varda.pro.msr"));
    Tavrix::sharedDevice().connect();
    waitFor([] { return false; }, 3s);
    EXPECT_FALSE(EAManager::sharedManager().connected());  // no protocol of the answer matched
    EXPECT_EQ(Varda::sharedDevice().connstate(), TVConnState::Connecting);
}

TEST_F(TavrixConnect, RemovedSledIsTakenAgainWithoutARequest) {
    attach();
    ASSERT_TRUE(connect());
    sled->detach();
    EXPECT_TRUE(waitFor([&] { return recorder->lastState() == 1; }));
    EXPECT_EQ(Varda::sharedDevice().connstate(), TVConnState::Connecting);
    sled->clearLog();
    sled->attach();
    EXPECT_TRUE(waitFor([&] { return recorder->lastState() == 2; }));
    expectConnectSequence(*sled);
}

// A sled plugged back at once: the component takes its new connection while
// the old one's close is still on its way, and a command waits for a reply
// on the old one. The delegates hear the sled leave and come back, the
// waiting command fails without touching the new connection, and the old
// connection's close, when it comes, changes nothing.

// A new stream on the one attached sled, as the accessory manager opens it
// for a sled that comes back; empty when there is no single sled.
std::shared_ptr<EAStream> openNewStream() {
    const auto accessories = EA::EAAccessoryManager::shared().connectedAccessories();
    if (accessories.size() != 1) return nullptr;
    auto stream = EAStream::initWithAccessory(accessories[0], {Varda::kProtocolBar, Varda::kProtocolMsr},
                                              &EAManager::sharedManager());
    if (stream) stream->setDelegate(Varda::sharedPointer());
    return stream;
}

TEST_F(TavrixConnect, NewConnectionTakenBeforeTheOldOneClosedIsHeardAndServed) {
    attach();
    ASSERT_TRUE(connect());
    Varda& varda = Varda::sharedDevice();
    const auto oldStream = varda.eaStream();
    ASSERT_TRUE(oldStream);
    std::size_t heard;
    {
        std::lock_guard g(recorder->m);
        heard = recorder->states.size();
    }
    auto realWait = [](const std::function<bool()>& pred) {
        for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
        return pred();
    };

    // The command is written and waits; the clock stands still meanwhile.
    sled->injectFault(0, 0x03, FaultSpec{ReplyFault::Missing});
    LibError error;
    std::atomic<bool> commandDone{false};
    bool commandOk = true;
    std::thread command([&] {
        commandOk = varda.barcodeStartScan(&error);
        commandDone = true;
    });
    ASSERT_TRUE(realWait([&] {
        const auto log = sled->commandLog();
        return !log.empty() && log.back().code == 0x03;
    }));

    // The new connection, accepted on another thread as a discovery pass does.
    const auto newStream = openNewStream();
    ASSERT_TRUE(newStream);
    std::atomic<bool> accepted{false};
    std::thread discovery([&] {
        varda.accessoryConnected(newStream);
        accepted = true;
    });
    ASSERT_TRUE(realWait([&] { return varda.eaStream() == newStream; }));

    // Then the old connection closes, late.
    std::atomic<bool> closed{false};
    std::thread close([&] {
        oldStream->disconnect();
        closed = true;
    });
    // The main queue served and the clock stepped, with real time for the
    // threads at each step. The command fails at once or after its 7 s wait.
    const auto allDone = [&] { return commandDone && accepted && closed; };
    const auto start = Dispatch::Clock::now();
    while (!allDone()) {
        Dispatch::drainMainQueue();
        Dispatch::Clock::advance(10ms);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(Dispatch::Clock::now() - start, 8s);
    command.join();
    discovery.join();
    close.join();
    EXPECT_FALSE(commandOk);
    EXPECT_EQ(error.code, -6);
    waitFor([] { return false; }, 500ms);

    EXPECT_EQ(varda.connstate(), TVConnState::Connected);
    EXPECT_EQ(varda.eaStream(), newStream);
    EXPECT_TRUE(newStream->isOpen());
    EXPECT_EQ(EAManager::sharedManager().disabledAccessory(), "");
    {
        std::lock_guard g(recorder->m);
        EXPECT_EQ(
            std::vector<int>(recorder->states.begin() + static_cast<std::ptrdiff_t>(heard), recorder->states.end()),
            (std::vector<int>{1, 2}));
    }
    EXPECT_TRUE(varda.barcodeStopScan(&error)) << error.message;
}

// A command that goes out on the old connection while the new one is taken
// fails as soon as it waits for its reply, not after the whole wait, and
// leaves the new connection alone.
TEST_F(TavrixConnect, CommandOnAReplacedConnectionFailsAtOnce) {
    attach();
    ASSERT_TRUE(connect());
    Varda& varda = Varda::sharedDevice();
    const auto oldStream = varda.eaStream();
    ASSERT_TRUE(oldStream);
    auto realWait = [](const std::function<bool()>& pred) {
        for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
        return pred();
    };

    // The command writes a byte on the old connection, then waits for the
    // stopped clock to write the next.
    sled->injectFault(0, 0x03, FaultSpec{ReplyFault::Missing});
    const auto& link = sled->link();
    link->setMaxWriteChunk(1);
    const auto written = link->bytesReceived();
    LibError error;
    std::atomic<bool> commandDone{false};
    bool commandOk = true;
    std::thread command([&] {
        commandOk = varda.barcodeStartScan(&error);
        commandDone = true;
    });
    ASSERT_TRUE(realWait([&] { return link->bytesReceived() > written; }));

    // Meanwhile the new connection is taken and connected.
    const auto newStream = openNewStream();
    ASSERT_TRUE(newStream);
    std::atomic<bool> accepted{false};
    std::thread discovery([&] {
        varda.accessoryConnected(newStream);
        accepted = true;
    });
    ASSERT_TRUE(realWait([&] { return varda.eaStream() == newStream && varda.connstate() == TVConnState::Connected; }));
    link->setMaxWriteChunk(0);

    const auto start = Dispatch::Clock::now();
    while (!commandDone || !accepted) {
        Dispatch::drainMainQueue();
        Dispatch::Clock::advance(10ms);
        std::this_thread::sleep_for(1ms);
    }
    command.join();
    discovery.join();
    EXPECT_FALSE(commandOk);
    EXPECT_EQ(error.message, "Command response lost: channel=0, command=03");
    EXPECT_LT(Dispatch::Clock::now() - start, 1s);
    EXPECT_EQ(varda.connstate(), TVConnState::Connected);
    EXPECT_EQ(varda.eaStream(), newStream);
    EXPECT_EQ(EAManager::sharedManager().disabledAccessory(), "");
    EXPECT_TRUE(varda.barcodeStopScan(&error)) << error.message;

    std::atomic<bool> closed{false};
    std::thread close([&] {
        oldStream->disconnect();
        closed = true;
    });
    while (!closed) {
        Dispatch::drainMainQueue();
        std::this_thread::sleep_for(1ms);
    }
    close.join();
    EXPECT_EQ(varda.eaStream(), newStream);
}

TEST_F(TavrixConnect, ADelegateThatThrowsDoesNotSilenceTheNext) {
    struct Thrower : TavrixDelegate {
        bool connectionState(int) override { throw std::runtime_error("delegate failure"); }
    };
    auto thrower = std::make_shared<Thrower>();
    auto after = std::make_shared<Recorder>();
    Tavrix::sharedDevice().addDelegate(thrower);
    Tavrix::sharedDevice().addDelegate(after);
    Tavrix::sharedDevice().addDelegate(after);  // listed once
    attach();
    ASSERT_TRUE(connect());
    EXPECT_EQ(std::count(after->states.begin(), after->states.end(), 2), 1);
}

TEST_F(TavrixConnect, BackgroundClosesTheSledAndForegroundTakesItAgain) {
    attach();
    ASSERT_TRUE(connect());
    auto& app = UIKit::UIApplication::sharedApplication();
    app.enterBackground();
    EXPECT_TRUE(waitFor([] { return !EAManager::sharedManager().connected(); }, 1s));
    EXPECT_TRUE(waitFor([] { return Varda::sharedDevice().connstate() == TVConnState::Connecting; }, 1s));
    // Back in the foreground the manager listens again and looks for the
    // sled 1 second later.
    app.becomeActive();
    EXPECT_TRUE(waitFor([&] { return recorder->lastState() == 2; }, 3s));

    // With the background mode declared, the connection stays open.
    EAManager::setApplicationBackgroundModes({"external-accessory"});
    app.enterBackground();
    waitFor([] { return false; }, 500ms);
    EXPECT_TRUE(EAManager::sharedManager().connected());
    EXPECT_EQ(Varda::sharedDevice().connstate(), TVConnState::Connected);
    app.becomeActive();
    waitFor([] { return false; }, 1500ms);
    EAManager::setApplicationBackgroundModes({});
    app.resetApplicationState();
}

using TavrixLink = SledRig;

TEST_F(TavrixLink, ReplyStatusesAndMalformedRepliesFailWithoutDroppingTheLink) {
    attach();
    ASSERT_TRUE(connect());
    Varda& varda = Varda::sharedDevice();
    LibError error;

    sled->injectFault(0, 0x15, FaultSpec{ReplyFault::Status, 10ms, 12, 3});
    EXPECT_FALSE(varda._barcodeSetTypeMode(1, &error));
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.message, "Unknown error 12/3: channel=0, command=15");

    sled->injectFault(0, 0x15, FaultSpec{ReplyFault::Truncated});
    EXPECT_FALSE(varda._barcodeSetTypeMode(1, &error));
    EXPECT_EQ(error.code, -6);
    EXPECT_EQ(error.message, "Wrong packet length received: channel=0, command=15");

    sled->injectFault(0, 0x15, FaultSpec{ReplyFault::WrongCode});
    EXPECT_FALSE(varda._barcodeSetTypeMode(1, &error));
    EXPECT_EQ(error.message, "Wrong command received: channel=0. Expected: 15 but received: 16");

    // A reply cut into pieces is still taken whole.
    sled->injectFault(0, 0x15, FaultSpec{ReplyFault::Split, 0ms, 0, 0, 3});
    EXPECT_TRUE(varda._barcodeSetTypeMode(1, &error));

    EXPECT_EQ(varda.connstate(), TVConnState::Connected);
    EXPECT_TRUE(Tavrix::sharedDevice().barcodeStartScan(&error));
}

TEST_F(TavrixLink, InputLengthLimitAndMessageIdWrap) {
    attach();
    ASSERT_TRUE(connect());
    Varda& varda = Varda::sharedDevice();
    sled->clearLog();
    LibError error;
    EXPECT_FALSE(varda.sendCommand(0, 0x23, Bytes(2043, 'x'), &error));
    EXPECT_EQ(error.code, -9);
    EXPECT_EQ(error.message, "Input length is too big");
    EXPECT_TRUE(sled->commandLog().empty());
    EXPECT_TRUE(varda.sendCommand(0, 0x23, Bytes(2042, 'x'), &error));
    ASSERT_EQ(sled->commandLog().size(), 1u);
    EXPECT_EQ(sled->commandLog()[0].data.size(), 2042u);

    for (int i = 0; i < 256; ++i) ASSERT_TRUE(varda.barcodeStopScan(&error)) << error.message;
    const auto log = sled->commandLog();
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].messageId, std::uint8_t(log[i - 1].messageId + 1));
}

TEST_F(TavrixLink, OneChannelSledCarriesChannelOneOnChannelZero) {
    SledConfig config;
    config.protocolStrings = {"com.tavrix.varda.pro.bar"};
    attach(config);
    ASSERT_TRUE(connect());
    const auto log = sled->commandLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].channel, 1);
    EXPECT_EQ(log[0].code, 0x04);
    EXPECT_EQ(log[0].wireCode, 0xE4);
    EXPECT_TRUE(Varda::sharedDevice().msSetCardDataMode(0, nullptr));
}

TEST_F(TavrixLink, LostReplyTakesTheSledBackToConnectingUntilTheNextConnect) {
    attach();
    ASSERT_TRUE(connect());
    sled->injectFault(0, 0x03, FaultSpec{ReplyFault::Missing});
    LibError error;
    const bool ok = offMain([&] { return Tavrix::sharedDevice().barcodeStartScan(&error); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.code, -6);
    EXPECT_EQ(error.message, "Command response lost: channel=0, command=03");
    // The delegates hear that the sled left (the facade reads the component's
    // state when it is told, so 0 or 1); the component ends waiting for it.
    EXPECT_TRUE(waitFor([&] { return recorder->lastState() != 2; })) << recorder->lastState();
    EXPECT_EQ(Varda::sharedDevice().connstate(), TVConnState::Connecting);
    EXPECT_EQ(EAManager::sharedManager().disabledAccessory(), "");

    // Commands now fail at once; a connect request takes the sled again.
    EXPECT_FALSE(Tavrix::sharedDevice().barcodeStartScan(&error));
    EXPECT_EQ(error.code, -20);
    EXPECT_EQ(error.message, "No device connected");
    ASSERT_TRUE(connect());
    EXPECT_TRUE(Tavrix::sharedDevice().barcodeStartScan(&error));
}

TEST_F(TavrixLink, LateReplyArrivesWithinTheWait) {
    attach();
    ASSERT_TRUE(connect());
    sled->injectFault(0, 0x04, FaultSpec{ReplyFault::Late, 3s});
    LibError error;
    EXPECT_TRUE(offMain([&] { return Varda::sharedDevice().barcodeStopScan(&error); })) << error.message;
    EXPECT_EQ(Varda::sharedDevice().connstate(), TVConnState::Connected);
}

TEST_F(TavrixLink, AReplyBeingTakenIsNotReplacedByALaterPacket) {
    attach();
    ASSERT_TRUE(connect());
    // The reply and an unsolicited failing reply for the same command arrive
    // in one read; the command keeps the first.
    sled->mergeNext(2);
    auto ok = std::make_shared<std::atomic<int>>(-1);
    auto error = std::make_shared<LibError>();
    Dispatch::Queue::global().async([=] { *ok = Varda::sharedDevice()._barcodeSetTypeMode(1, error.get()) ? 1 : 0; });
    ASSERT_TRUE(waitFor([&] {
        auto log = sled->commandLog();
        return !log.empty() && log.back().code == 0x15 && log.size() > sim::expectedConnectCommands({}).size();
    }));
    sled->sendRaw(0, Bytes{0x00, 0x00, 0x02, 0x15, 0x02, 0x00, 0x01, 0x00});
    EXPECT_TRUE(waitFor([&] { return *ok != -1; }));
    EXPECT_EQ(*ok, 1) << error->message;
}

TEST_F(TavrixLink, DisconnectFromTheMainThreadDoesNotWaitForItself) {
    attach();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(Dispatch::isMainThread());
    Tavrix::sharedDevice().disconnect();  // closes the stream, telling the driver on this thread
    EXPECT_EQ(Varda::sharedDevice().eaStream(), nullptr);
    EXPECT_EQ(Varda::sharedDevice().connstate(), TVConnState::Disconnected);
    EXPECT_EQ(recorder->lastState(), 0);
}

TEST(TavrixCommRunLoop, RegistrationsAndWindDown) {
    Dispatch::Clock::useVirtual();
    TVUNICommRunLoop& io = TVUNICommRunLoop::sharedClass();
    Dispatch::Clock::advance(3s);
    const int base = io.requestCounter();
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    io.run(a);
    io.run(a);
    EXPECT_EQ(io.requestCounter(), base + 1);
    io.stop(b);  // never registered
    EXPECT_EQ(io.requestCounter(), base + 1);
    ASSERT_TRUE(io.threadActive());
    const auto generation = io.threadGeneration();
    io.stop(a);
    if (base == 0) {
        // Within the wind-down a new registration keeps the same thread.
        Dispatch::Clock::advance(1s);
        io.run(b);
        Dispatch::Clock::advance(3s);
        EXPECT_TRUE(io.threadActive());
        EXPECT_EQ(io.threadGeneration(), generation);
        io.stop(b);
        Dispatch::Clock::advance(3s);
        EXPECT_TRUE(waitFor([&] { return !io.threadActive(); }, 1s));
    }
}

}  // namespace
}  // namespace tavrix_test
