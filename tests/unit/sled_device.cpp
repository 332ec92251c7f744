// The sled device: presence, connection, versions, barcode reads and the
// barcode script.
#include "tests/support/sled_rig.h"

#include <algorithm>
#include <limits>

namespace sled_test {
namespace {

// ---- presence, connection, versions ------------------------------------------

TEST_F(SledDevice, ListedWhileAttachedAndNotInUse) {
    EXPECT_EQ(cVardaOmnira::getAvailableDevices(), (Result{0, ""}));
    attach();
    EXPECT_EQ(cVardaOmnira::getAvailableDevices(), (Result{0, kSled}));
    connectSled();
    // In use: the listing offers nothing more.
    EXPECT_EQ(cVardaOmnira::getAvailableDevices(), (Result{0, ""}));
}

TEST_F(SledDevice, ConnectReportsVersionsAndDisconnects) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isConnected());

    LibError error;
    const auto info = Tavrix::sharedDevice().getConnectedDeviceInfo(0, &error);
    ASSERT_TRUE(info);
    EXPECT_EQ(device->getFirmwareVersion(), (Result{0, info->firmwareRevision}));
    EXPECT_EQ(device->getFirmwareVersion().text.rfind("5.60", 0), 0u);
    EXPECT_EQ(device->getSoftwareVersion(), (Result{0, "202"}));

    // A second device finds the sled connected and does not wait.
    auto second = cVardaOmnira::init(kSled, DeviceType::VardaOmnira);
    const Timed again = onCaller([&] { return second->connect(); });
    EXPECT_EQ(again.result, (Result{0, "0"}));
    EXPECT_LT(again.took, 100ms);
    second.reset();  // dropped without a disconnect, which would take the sled down

    EXPECT_EQ(device->disconnect(), (Result{0, "0"}));
    EXPECT_FALSE(device->isConnected());
    EXPECT_EQ(Tavrix::sharedDevice().connstate(), TVConnState::Disconnected);
    // Without facade and delegate: nothing is sent, every answer is the device's own.
    EXPECT_EQ(device->disconnect(), (Result{0, "0"}));
    EXPECT_EQ(device->getFirmwareVersion(), (Result{-80, "Error getting firmware version."}));
    EXPECT_EQ(device->getSoftwareVersion(), (Result{-80, "Internal error. Device not set"}));
    EXPECT_EQ(device->setOnBarcodeRead("S", "F"), (Result{-80, "Internal error. Delegate not set"}));
    EXPECT_EQ(device->read(ReadMode::Single, ReadType::RFID), (Result{-40, "Varda Omnira Error"}));
}

TEST_F(SledDevice, WithoutSledConnectTimesOutAndVersionsSayWhy) {
    auto device = cVardaOmnira::init(kSled, DeviceType::VardaOmnira);
    const Timed connected = onCaller([&] { return device->connect(); });
    EXPECT_EQ(connected.result, (Result{-54, "Hardware button must be pressed"}));
    EXPECT_GE(connected.took, 5s);
    EXPECT_LT(connected.took, 5s + 500ms);
    EXPECT_FALSE(device->isConnected());
    EXPECT_EQ(device->getFirmwareVersion(), (Result{-80, "No such device connected"}));
    EXPECT_EQ(device->getSoftwareVersion(), (Result{0, "202"}));
    // The barcode engine refuses: the library's message, and no request stays pending.
    EXPECT_EQ(device->read(ReadMode::Single, ReadType::Barcode), (Result{-80, "No device connected"}));
    EXPECT_EQ(cVardaOmnira::readType(), ReadType::None);
    EXPECT_EQ(cVardaOmnira::readMode(), ReadMode::None);
    device->disconnect();
}

TEST_F(SledDevice, FailedConnectLeavesNoDelegateBehind) {
    // A device whose connect failed goes away with its delegate.
    std::weak_ptr<cVardaOmnira> failedDevice;
    std::weak_ptr<cVardaOmniraDelegate> failedDelegate;
    {
        auto device = cVardaOmnira::init(kSled, DeviceType::VardaOmnira);
        failedDevice = device;
        failedDelegate = device->delegate();
        EXPECT_EQ(onCaller([&] { return device->connect(); }).result.code, -54);
    }
    waitFor([&] { return failedDevice.expired(); }, 1s);
    EXPECT_TRUE(failedDevice.expired());
    EXPECT_TRUE(failedDelegate.expired());

    // Through the manager: a timed-out connect, then a successful one.
    EXPECT_EQ(onCaller([] { return DeviceManager::shared().connect(kSled); }).result.code, -54);
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);

    // Each barcode reaches one delegate once: one script start, one dialog item.
    recordScripts();
    ASSERT_EQ(device->setOnBarcodeRead("OnScan", "Demo"), (Result{0, "0"}));
    sled->scan("4006381333931", sim::SledSimulator::kEan13, 100ms);
    sled->scan("96385074", 'A', 200ms);
    tapDialogAfter(1s);
    const Result multiple = read(device, ReadMode::Multiple, ReadType::Barcode);
    EXPECT_EQ(barcodesIn(multiple.text), (std::vector<std::string>{"4006381333931", "96385074"}));
    waitFor([&] { return urls.size() >= 2; }, 1s);
    Clock::advance(500ms);
    Dispatch::drainMainQueue();
    EXPECT_EQ(urls.size(), 2u);
}

TEST_F(SledDevice, SurvivesDetachAndAttach) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    sled->detach();
    // The library falls back to connecting and waits for the sled; the device
    // answers the library's errors at once meanwhile.
    ASSERT_TRUE(waitFor([] { return Tavrix::sharedDevice().connstate() != TVConnState::Connected; }, 2s));
    const Timed detachedRead =
        onCaller([] { return DeviceManager::shared().read(kSled, std::string("Single"), std::string("Barcode")); });
    EXPECT_EQ(detachedRead.result, (Result{-80, "No device connected"}));
    EXPECT_LT(detachedRead.took, 1s);
    EXPECT_EQ(cVardaOmnira::readType(), ReadType::None);
    EXPECT_EQ(device->getFirmwareVersion(), (Result{-80, "No such device connected"}));

    // Plugged in again, the library reconnects by itself.
    sled->attach();
    EXPECT_TRUE(waitFor([] { return Tavrix::sharedDevice().connstate() == TVConnState::Connected; }, 10s));
    EXPECT_EQ(onCaller([] { return DeviceManager::shared().getFirmwareVersion(kSled); }).result.code, 0);
    sled->scan("5901234123457", sim::SledSimulator::kEan13, 100ms);
    const Timed read =
        onCaller([] { return DeviceManager::shared().read(kSled, std::string("Single"), std::string("Barcode")); });
    EXPECT_EQ(barcodesIn(read.result.text), (std::vector<std::string>{"5901234123457"}));
}

TEST_F(SledDevice, StateZeroMarksTheDeviceDisconnectedUntilTheNextLookup) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    device->delegate()->connectionState(0);
    EXPECT_FALSE(device->isConnected());
    // The manager's lookup reconnects it; the sled is still there, so no wait.
    const Timed version = onCaller([] { return DeviceManager::shared().getSoftwareVersion(kSled); });
    EXPECT_EQ(version.result, (Result{0, "202"}));
    EXPECT_LT(version.took, 100ms);
    EXPECT_TRUE(device->isConnected());
}

// ---- barcode reads -----------------------------------------------------------

TEST_F(SledDevice, BarcodeReadModes) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    struct Case {
        ReadMode mode;
        std::vector<std::string> scans;
        bool tap;  // Multiple and Unique close on the dialog's button
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {ReadMode::Single, {"111", "222", "333"}, false, {"111"}},
        {ReadMode::Multiple, {"111", "222", "111"}, true, {"111", "222", "111"}},
        {ReadMode::Unique, {"111", "222", "111", "333"}, true, {"111", "222", "333"}},
        {ReadMode::Single, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.mode) + " with " + std::to_string(c.scans.size()) + " scans");
        auto delay = 100ms;
        for (const std::string& code : c.scans) {
            sled->scan(code, sim::SledSimulator::kEan13, delay);
            delay += 100ms;
        }
        if (c.tap) tapDialogAfter(delay + 500ms);
        std::atomic<bool> scanningDuringRead{false};
        Dispatch::Queue::main().after(50ms, [&] { scanningDuringRead = sled->scanning(); });
        sled->clearLog();
        const Result result = read(device, c.mode, ReadType::Barcode);
        ASSERT_EQ(result.code, 0) << result.text;
        EXPECT_EQ(barcodesIn(result.text), c.expected);
        EXPECT_TRUE(scanningDuringRead);
        EXPECT_FALSE(sled->beep());
        // The beep goes off before the engine starts scanning.
        const auto log = sled->commandLog();
        const auto beepOff = std::find_if(log.begin(), log.end(), [](const sim::SledCommand& command) {
            return command.channel == 0 && command.code == 0x0B &&
                   command.data == std::vector<std::uint8_t>{0x00, 0x00};
        });
        const auto start =
            std::find_if(log.begin(), log.end(), [](const sim::SledCommand& command) { return command.code == 0x03; });
        EXPECT_TRUE(beepOff < start && start != log.end());
        EXPECT_EQ(sled->scanMode(), 1);
        EXPECT_FALSE(sled->scanning()) << "the dialog's close stops the scan";
        // The completed read's payload is the last payload.
        EXPECT_EQ(device->read(ReadMode::Last, ReadType::Barcode), result);
        EXPECT_EQ(cVardaOmnira::readType(), ReadType::None);
        Clock::advance(1s);  // late scans of this case are dropped before the next
        Dispatch::drainMainQueue();
    }
    // A read closed before anything arrived answers the empty list.
    EXPECT_EQ(nlohmann::json::parse(device->read(ReadMode::Last, ReadType::Barcode).text), nlohmann::json::array());
}

TEST_F(SledDevice, BarcodeItemAndTypeNames) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    // The Opticon engine's 'A' is EAN-8 in the library's extended numbering.
    sled->scan("96385074", 'A', 100ms);
    const Result result = read(device, ReadMode::Single, ReadType::Barcode);
    EXPECT_EQ(nlohmann::json::parse(result.text),
              nlohmann::json::parse(R"([[{"data": "96385074", "type": "barcode", "barcodeType": "EAN8"}]])"));

    // The names scripts see, every one of them.
    const char* const names[] = {
        "UPCA",          "CODABAR",
        "CODE25_NI2OF5", "CODE25_I2OF5",
        "CODE39",        "CODE93",
        "CODE128",       "CODE11",
        "CPCBINARY",     "DUN14",
        "EAN2",          "EAN5",
        "EAN8",          "EAN13",
        "EAN128",        "GS1DATABAR",
        "ITF14",         "LATENT_IMAGE",
        "PHARMACODE",    "PLANET",
        "POSTNET",       "INTELLIGENT_MAIL",
        "MSI",           "POSTBAR",
        "RM4SCC",        "TELEPEN",
        "PLESSEY",       "PDF417",
        "MICROPDF417",   "DATAMATRIX",
        "AZTEK",         "QRCODE",
        "MAXICODE",
    };
    for (int type = 1; type <= 33; ++type)
        EXPECT_EQ(cVardaOmniraDelegate::getBarcodeType(type), names[type - 1]) << type;
    for (int type : {0, -1, 34, 255, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ(cVardaOmniraDelegate::getBarcodeType(type), "Unknown Barcode") << type;
}

TEST_F(SledDevice, BarcodeBytesAboveAsciiKeepTheirText) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    // "AéB" in UTF-8 stays as it is; in ISO 8859-1 (é is 0xE9) it is read as such.
    sled->scan(
        "A\xC3\xA9"
        "B",
        sim::SledSimulator::kEan13, 100ms);
    sled->scan(
        "A\xE9"
        "B",
        sim::SledSimulator::kEan13, 200ms);
    tapDialogAfter(600ms);
    const Result result = read(device, ReadMode::Multiple, ReadType::Barcode);
    EXPECT_EQ(barcodesIn(result.text), (std::vector<std::string>{"A\xC3\xA9"
                                                                 "B",
                                                                 "A\xC3\xA9"
                                                                 "B"}))
        << result.text;
}

TEST_F(SledDevice, ReadKeepsWhatItCollectedWhenTheScanCannotBeStopped) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    struct Case {
        const char* label;
        bool detach;  // else the stop-scan reply is lost
        Dispatch::Duration atLeast, atMost;
        const char* logged;
    };
    const Case cases[] = {
        {"the sled leaves", true, 1500ms, 2s, "No device connected"},
        // The stop waits its 7 s for a reply that never comes.
        {"the stop gets no reply", false, 8500ms, 9s, "Command response lost: channel=0, command=04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sled->scan("111", sim::SledSimulator::kEan13, 300ms);
        sled->scan("222", sim::SledSimulator::kEan13, 400ms);
        if (c.detach) sled->detach(700ms);
        else sled->injectFault(0, 0x04, {sim::ReplyFault::Missing});
        tapDialogAfter(1500ms);
        testing::internal::CaptureStderr();
        const Timed read = onCaller([&] { return device->read(ReadMode::Multiple, ReadType::Barcode); });
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(read.result.code, 0) << read.result.text;
        EXPECT_EQ(barcodesIn(read.result.text), (std::vector<std::string>{"111", "222"}));
        EXPECT_GE(read.took, c.atLeast);
        EXPECT_LE(read.took, c.atMost);
        EXPECT_EQ(device->read(ReadMode::Last, ReadType::Barcode), read.result);
        EXPECT_EQ(cVardaOmnira::readType(), ReadType::None);
        EXPECT_NE(log.find(std::string("Barcode scan could not be stopped: ") + c.logged), std::string::npos) << log;
        // The sled comes back for the next case: by itself once attached, or
        // through the manager's lookup after the lost reply took the link down.
        if (c.detach) sled->attach();
        EXPECT_EQ(onCaller([] { return DeviceManager::shared().getSoftwareVersion(kSled); }).result.code, 0);
        ASSERT_TRUE(waitFor([] { return Tavrix::sharedDevice().connstate() == TVConnState::Connected; }, 10s));
    }
}

TEST_F(SledDevice, LastBeforeAnyReadAndTypeChecks) {
    auto device = cVardaOmnira::init(kSled, DeviceType::VardaOmnira);
    EXPECT_EQ(device->read(ReadMode::Last, ReadType::None), (Result{-50, "Plug-in got wrong parameters"}));
    EXPECT_EQ(device->read(ReadMode::Single, ReadType::None), (Result{-50, "Plug-in got wrong parameters"}));
    EXPECT_EQ(device->read(ReadMode::Last, ReadType::RFID), (Result{0, ""}));
    device->disconnect();
}

// ---- barcode events and the script -------------------------------------------

TEST_F(SledDevice, BarcodeScriptRunsWithTheEventsPayload) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    recordScripts();

    // Not asked for by a read or a script: the last payload stays as it was.
    sled->scan("111", sim::SledSimulator::kEan13);
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(cVardaOmnira::lastPayload(), "");
    // An empty name is no script.
    device->setOnBarcodeRead("", "Demo");
    sled->scan("222", sim::SledSimulator::kEan13);
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(cVardaOmnira::lastPayload(), "");
    EXPECT_TRUE(urls.empty());

    ASSERT_EQ(device->setOnBarcodeRead("OnScan", "Demo"), (Result{0, "0"}));
    sled->scan("4006381333931", sim::SledSimulator::kEan13);
    ASSERT_TRUE(waitFor([&] { return !urls.empty(); }, 1s));
    const std::string expected =
        createJSONFromPayload({{{{"data", "4006381333931"}, {"type", "barcode"}, {"barcodeType", "EAN13"}}}});
    EXPECT_EQ(cVardaOmnira::lastPayload(), expected);
    EXPECT_EQ(urls, (std::vector<std::string>{scriptURL("OnScan", expected)}));
    // Last answers what the event left.
    EXPECT_EQ(device->read(ReadMode::Last, ReadType::Barcode), (Result{0, expected}));

    // A barcode the library could not decode into text has no "data".
    device->delegate()->barcodeData(std::nullopt, 14);
    Dispatch::drainMainQueue();
    EXPECT_EQ(nlohmann::json::parse(cVardaOmnira::lastPayload()),
              nlohmann::json::parse(R"([[{"type": "barcode", "barcodeType": "EAN13"}]])"));

    // Removing every event stops the script.
    EXPECT_EQ(device->resetScriptEvents(), (Result{0, "0"}));
    urls.clear();
    sled->scan("333", sim::SledSimulator::kEan13);
    waitFor([] { return false; }, 300ms);
    EXPECT_TRUE(urls.empty());
}

// ---- a stripe without its key, and what waits for the card layer ------------

TEST_F(SledDevice, StripeCardWriteAndKeysAnswerTheirFailures) {
    attach();
    auto device = connectSled();
    ASSERT_TRUE(device);
    const Result noStripeKey{-40, "Stripe key has wrong length or has not been set"};
    EXPECT_EQ(device->read(ReadMode::Single, ReadType::Magnetic), noStripeKey);
    EXPECT_EQ(device->setOnStripeRead("OnSwipe", "Demo"), noStripeKey);
    EXPECT_EQ(device->setOnStripeRead("", ""), noStripeKey);
    // Every refusal withdrew its request.
    EXPECT_EQ(cVardaOmnira::readType(), ReadType::None);
    EXPECT_EQ(cVardaOmnira::readMode(), ReadMode::None);
    EXPECT_EQ(cVardaOmnira::writeLock(), LockOptions::None);
}

}  // namespace
}  // namespace sled_test
