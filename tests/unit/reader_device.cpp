// The qRF mini reader device against the simulated reader, attached through
// the accessory stand-in, on the virtual clock. The test thread is the main
// thread and the thread that connects, so the reader's streams, the poll and
// the main queue all run on it whenever it steps the clock.
#include <gtest/gtest.h>

#include "tests/support/DeviceTest.h"
#include "tests/support/ScriptURL.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Quorvel/QVProtocol.h"
#include "Quorvel/QuorvelRfidClass.h"
#include "Simulator/Reader/ReaderSimulator.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Frame/FMScriptsUtilities.h"
#include "Sources/Reader/QRFMini.h"
#include "Sources/Reader/TagHelper.h"

using namespace std::chrono_literals;
using Dispatch::Clock;

namespace {

// A call that succeeds with nothing to report answers code 0 with the text "0", which differs from
// the empty text of a successful but empty listing.
const Result kOk{0, "0"};

// Builds the record an inventory would carry from hex text, two digits per byte: "E20034" gives
// idLength 3 and the bytes E2 00 34. The text must be valid hex of at most 128 digits, since a
// record holds 64 id bytes. An odd last digit is dropped by the division.
TagRecord record(const std::string& hex) {
    TagRecord r = emptyTagRecord();
    r.idLength = static_cast<std::int16_t>(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size() / 2; ++i)
        r.idBytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return r;
}

std::vector<TagRecord> records(const std::vector<std::string>& hexes) {
    std::vector<TagRecord> out;
    for (const auto& h : hexes) out.push_back(record(h));
    return out;
}

// Keeps order and repeats, so comparing against its result checks the sequence and the number of
// reads of a tag as well as which tags are there.
std::vector<std::string> texts(const std::vector<QRFTag>& tags) {
    std::vector<std::string> out;
    for (const auto& t : tags) out.push_back(t.tag());
    return out;
}

using testsupport::ScriptStart;

ScriptStart parseURL(const std::string& url) { return testsupport::parseScriptURL(url); }

// Fixture that owns the simulated readers and the devices a test makes, so TearDown can take them
// apart in a fixed order. Tests either let a connected device poll a simulated reader through
// ticks(), or hand inventories straight to an unconnected device. Script starts collect in the
// urls list and are read through scripts().
class ReaderDevice : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        recordScripts();
    }

    // The order matters: devices disconnect before their readers detach, because a detach under a
    // connected device counts as a drop and starts its reconnect timer. The ticks run while the
    // readers are still held, so work left by the detach can finish before they are released.
    void TearDown() override {
        for (auto& d : devices) d->disconnect();
        devices.clear();
        DeviceManager::shared().resetForTesting();
        for (auto& r : readers) r->detach();
        ticks(5);
        readers.clear();
        DeviceTest::TearDown();
    }

    // Attaches the reader and drains the main queue, so that whatever the attach queued has run
    // before the test lists or connects. A reader must be added before connect(), which fails at
    // once for a serial that is not attached.
    std::shared_ptr<sim::ReaderSimulator> addReader(const std::string& serial,
                                                    const std::string& firmware = "qRF mini FW 2.1.0") {
        sim::ReaderConfig config;
        config.serialNumber = serial;
        config.firmwareRelease = firmware;
        auto reader = sim::ReaderSimulator::create(config);
        reader->attach();
        Dispatch::drainMainQueue();
        readers.push_back(reader);
        return reader;
    }

    // Makes the device directly, without DeviceManager, and leaves it unconnected, so tests can
    // also check a connect that fails. It is kept in the list for TearDown to disconnect.
    std::shared_ptr<QRFMini> device(const std::string& serial) {
        auto d = QRFMini::init(serial, DeviceType::QRFMini);
        devices.push_back(d);
        return d;
    }

    // Uses EXPECT_EQ because the fatal ASSERT macros cannot be used in a function that returns a
    // value. After a failed connect the test therefore still goes on with the unconnected device.
    std::shared_ptr<QRFMini> connected(const std::string& serial) {
        auto d = device(serial);
        EXPECT_EQ(d->connect(), kOk);
        return d;
    }

    // Poll ticks of 0.1 s on the clock; each one's request and answer settle within it.
    static void ticks(int n) {
        // Steps one period at a time, so the streams and the main queue are served between polls.
        // Ten ticks are one second of clock time.
        for (int i = 0; i < n; ++i) Clock::advance(QRFMini::kPollPeriod);
    }

    // getFirmwareVersion() on a calling thread while this one moves the
    // clock and serves the reader's streams; `took` receives the clock time.
    static Result firmwareOnCallingThread(const std::shared_ptr<QRFMini>& d, Dispatch::Duration& took) {
        // The atomic flag is what the two threads share while both run. The result and the
        // duration are plain variables, written before the flag is set and read by this thread
        // after the join.
        std::atomic<bool> done{false};
        Result r;
        std::thread caller([&] {
            const auto start = Clock::now();
            r = d->getFirmwareVersion();
            took = Clock::now() - start;
            done = true;
        });
        // At most 200 steps of 50 ms, which is 10 s of clock time and twice the five seconds after
        // which the firmware wait gives up. The call cannot end by itself here, because its time
        // passes only when this thread moves the clock.
        for (int i = 0; i < 200 && !done; ++i) {
            Clock::advance(50ms);
            Dispatch::runMainQueueUntil([&] { return done.load(); }, 1ms);
        }
        caller.join();
        return r;
    }

    // Ticks until the device has no request outstanding (at most `limit`);
    // the clock time that took.
    static Dispatch::Duration ticksUntilAnswered(const std::shared_ptr<QRFMini>& d, int limit = 200) {
        // Returns zero if no request is open. If the limit is reached it returns 20 s with the
        // default of 200 ticks, far above the upper bounds the tests check, so a device that never
        // gets its answer fails the test.
        const auto start = Clock::now();
        for (int i = 0; i < limit && d->isReading(); ++i) ticks(1);
        return Clock::now() - start;
    }

    // Drains the main queue first, so that script starts still waiting there are recorded, then
    // empties the list. Each call thus returns what has started since the previous one, and a call
    // whose result is ignored discards earlier events.
    std::vector<ScriptStart> scripts() {
        Dispatch::drainMainQueue();
        std::vector<ScriptStart> out;
        for (const auto& u : urls) out.push_back(parseURL(u));
        urls.clear();
        return out;
    }

    // The loops that reuse one serial clear these two lists themselves at the end of each case, so
    // TearDown then finds them empty.
    std::vector<std::shared_ptr<sim::ReaderSimulator>> readers;
    std::vector<std::shared_ptr<QRFMini>> devices;
};

// ---- listing and connection ------------------------------------------------------

TEST_F(ReaderDevice, ListsReadersNotInUse) {
    // With no readers the listing succeeds with an empty text. With several, the serials are
    // joined by a carriage return.
    EXPECT_EQ(QRFMini::getAvailableDevices(), (Result{0, ""}));
    addReader("QRF-0001");
    addReader("QRF-0002");
    EXPECT_EQ(QRFMini::getAvailableDevices(), (Result{0, "QRF-0001\rQRF-0002"}));
    ASSERT_EQ(DeviceManager::shared().connect("QRF-0001"), kOk);
    EXPECT_EQ(QRFMini::getAvailableDevices(), (Result{0, "QRF-0002"}));
    // The manager's "devices" listing carries the reader kind too.
    EXPECT_EQ(DeviceManager::shared().getBluetoothDevices("QRFMini"), (Result{0, "QRF-0002"}));
    EXPECT_EQ(DeviceManager::shared().disconnect("QRF-0001"), kOk);
}

TEST_F(ReaderDevice, ConnectNeedsAttachedReaderWithExactSerial) {
    addReader("QRF-0001");
    // Serials are compared with case, so the lower-case form fails just like a serial that no
    // reader has.
    EXPECT_EQ(device("qrf-0001")->connect(), (Result{-51, "Device is not connected"}));
    EXPECT_EQ(device("QRF-0009")->connect(), (Result{-51, "Device is not connected"}));
    auto d = connected("QRF-0001");
    EXPECT_TRUE(d->isConnected());
    EXPECT_TRUE(d->pollTimerRunning());
    EXPECT_EQ(d->disconnect(), kOk);
    EXPECT_FALSE(d->isConnected());
    EXPECT_FALSE(d->pollTimerRunning());
    // A requested disconnect lets go of the reader as well as stopping the poll, and leaves the
    // device ready to be dropped.
    EXPECT_FALSE(d->reader());
}

// ---- firmware -----------------------------------------------------------------

TEST_F(ReaderDevice, FirmwareRightAfterConnectOnTheConnectingThread) {
    addReader("QRF-0001");
    auto d = connected("QRF-0001");
    // No clock step: the wait itself runs the run loop that delivers the answer.
    const auto realStart = std::chrono::steady_clock::now();
    // This thread is also the one that serves the reader's streams. A wait that merely blocked
    // here would hold up the very answer it waits for.
    EXPECT_EQ(d->getFirmwareVersion(), (Result{0, "qRF mini FW 2.1.0"}));
    // Measured on the real clock, since the virtual one is not stepped in this test. The bound
    // lies well under the five seconds of the give-up, so a pass means that the answer ended the
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 2s);
    EXPECT_EQ(d->getSoftwareVersion(), (Result{0, "0.5"}));
}

// Whatever delays the first firmware answer, the version must still be stored and polling for tags
// must start afterwards. The poll may not put an inventory request in front of an unfinished
// firmware request.
TEST_F(ReaderDevice, FirmwareAnswerAfterThePollStartedIsKept) {
    struct Case {
        const char* name;
        sim::ReaderFaultPlan fault;
    };
    const std::vector<Case> cases = {
        {"late by 3 ticks", {sim::ReaderFault::Late, 350ms}},
        {"split over 4 ticks", {sim::ReaderFault::Split, 130ms, 4}},
        {"unanswered, asked again", {sim::ReaderFault::Missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = addReader("QRF-0001");
        reader->tagsEnter({"E20034"});
        // The fault has to be set before connecting, because connecting leads to the first
        // firmware request. The count of 1 spends it on that request, so a repeated one is
        // answered normally.
        reader->injectFault(qv::kCommandFirmwareRelease, c.fault, 1);
        auto d = connected("QRF-0001");
        // Twenty ticks cover the slowest case: the watchdog asks again on the 17th tick, which
        // leaves three for the firmware answer and a first inventory.
        ticks(20);
        EXPECT_EQ(d->firmwareVersion(), std::optional<std::string>("qRF mini FW 2.1.0"));
        EXPECT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"e20034"}));
        // No inventory request went out while the firmware request was open.
        const auto log = reader->requestLog();
        ASSERT_FALSE(log.empty());
        // Finds the last firmware request and then requires that everything before it was one too.
        // For a log of firmware, firmware, inventory the index is 1, and entry 0 is checked.
        std::size_t lastFirmware = 0;
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].command == qv::kCommandFirmwareRelease) lastFirmware = i;
        for (std::size_t i = 0; i < lastFirmware; ++i) EXPECT_EQ(log[i].command, qv::kCommandFirmwareRelease);
        // Clears the stage for the next case, which adds a reader with the same serial.
        // Disconnecting before the detach keeps the old device from trying to reconnect.
        d->disconnect();
        reader->detach();
        ticks(2);
        readers.clear();
        devices.clear();
    }
}

TEST_F(ReaderDevice, FirmwareWaitGivesUpAfterFiveSeconds) {
    auto reader = addReader("QRF-0001");
    // A thousand ignored requests are far more than the wait can use up, since an unanswered
    // request is repeated only every 17 ticks.
    reader->silent(1000);
    auto d = connected("QRF-0001");
    Dispatch::Duration took{};
    EXPECT_EQ(firmwareOnCallingThread(d, took), (Result{-60, "Could not get firmware version"}));
    // The clock moves in steps of 50 ms, so the call may notice the end of its five seconds a
    // little late. The upper bound leaves ten steps for that.
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 5s + 500ms);
}

// An answer whose header promises more bytes than arrive never completes, so it leaves the request
// open and the watchdog has to step in. After the request and two retries the device stops asking
// for the version and reads tags without it.
TEST_F(ReaderDevice, ReaderWithoutWholeFirmwareAnswerIsPolledAfterTwoRetries) {
    auto reader = addReader("QRF-0001");
    reader->tagsEnter({"E20034"});
    // Every firmware answer declares 5 bytes more than it carries.
    reader->injectFault(qv::kCommandFirmwareRelease,
                        {sim::ReaderFault::Malformed, 0ms, 1, sim::Malformation::HeaderLengthLonger}, -1);
    auto d = connected("QRF-0001");
    const auto start = Clock::now();
    Dispatch::Duration firstInventory{};
    // Overwrites the time on each tick, so when the loop ends it holds the moment of the first
    // inventory request. The expected value is 3 x 17 x 100 ms = 5100 ms, the middle of the window
    // checked below.
    for (int i = 0; i < 100 && reader->inventoryRequests() == 0; ++i) {
        ticks(1);
        firstInventory = Clock::now() - start;
    }
    ASSERT_EQ(reader->inventoryRequests(), 1u) << "no inventory request in 10 s";
    EXPECT_EQ(reader->firmwareRequests(), 3u) << "the request and two retries";
    // Three watchdog cycles of 17 ticks.
    EXPECT_GE(firstInventory, 5000ms);
    EXPECT_LE(firstInventory, 5200ms);
    ticks(2);
    EXPECT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"e20034"}));
    // Giving up is lasting: the later ticks poll for tags and send no further firmware request.
    EXPECT_EQ(reader->firmwareRequests(), 3u);
    Dispatch::Duration took{};
    EXPECT_EQ(firmwareOnCallingThread(d, took), (Result{-60, "Could not get firmware version"}));
    EXPECT_GE(took, 5s);
}

// Unlike an answer that never completes, one that arrives whole but fails to parse closes the
// request at once. Its parse message is kept and returned by getFirmwareVersion() under code -60,
// without waiting for the watchdog or a retry.
TEST_F(ReaderDevice, FirmwareAnswerThatDoesNotParseIsAnError) {
    struct Case {
        sim::Malformation kind;
        const char* message;
    };
    for (const Case& c :
         {Case{sim::Malformation::WrongCommand, "Err.ChkCommand"}, Case{sim::Malformation::ValuePastEnd, "Err. AVP"}}) {
        SCOPED_TRACE(c.message);
        auto reader = addReader("QRF-0001");
        reader->tagsEnter({"E20034"});
        reader->injectFault(qv::kCommandFirmwareRelease, {sim::ReaderFault::Malformed, 0ms, 1, c.kind}, 1);
        auto d = connected("QRF-0001");
        ticks(3);
        EXPECT_EQ(d->getFirmwareVersion(), (Result{-60, c.message}));
        // The answer ended the firmware request: the poll goes on.
        EXPECT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"e20034"}));
        d->disconnect();
        reader->detach();
        ticks(2);
        readers.clear();
        devices.clear();
    }
}

// ---- the poll and its watchdog ----------------------------------------------------

TEST_F(ReaderDevice, WatchdogReopensOnTheSeventeenthUnansweredTick) {
    auto reader = addReader("QRF-0001");
    auto d = connected("QRF-0001");
    ticks(3);
    ASSERT_TRUE(d->firmwareVersion());
    reader->silent(1);
    ticks(1);  // this tick's request goes unanswered
    // Taken after the unanswered tick, so the ignored request is already counted and a rise of one
    // means exactly the repeat.
    const std::size_t asked = reader->inventoryRequests();
    for (int tick = 1; tick <= 16; ++tick) {
        ticks(1);
        EXPECT_EQ(d->readCalls(), tick);
        EXPECT_EQ(reader->inventoryRequests(), asked);
    }
    ticks(1);  // tick 17: reopen and ask again, which is answered
    EXPECT_EQ(reader->inventoryRequests(), asked + 1);
    // The repeat is answered within the same tick, which is why the count is back at 0 and no
    // request is open. The next tick then asks again as usual.
    EXPECT_EQ(d->readCalls(), 0);
    EXPECT_FALSE(d->isReading());
    ticks(1);
    EXPECT_EQ(reader->inventoryRequests(), asked + 2);
}

TEST_F(ReaderDevice, EachIgnoredRequestCostsOneWatchdogCycle) {
    auto reader = addReader("QRF-0001");
    auto d = connected("QRF-0001");
    ticks(3);
    ASSERT_FALSE(d->isReading());
    // With 3 ignored requests, the first one and two repeats get no answer and the third repeat
    // does. That makes three cycles, 3 x 1700 ms = 5100 ms, and three requests beyond the one
    // already counted.
    for (int ignored : {1, 3}) {
        SCOPED_TRACE(ignored);
        reader->silent(ignored);
        ticks(1);  // this tick's request goes unanswered
        ASSERT_TRUE(d->isReading());
        const std::size_t asked = reader->inventoryRequests();
        const Dispatch::Duration took = ticksUntilAnswered(d);
        // Each reopening comes 17 ticks after the request before it.
        EXPECT_GE(took, 1700ms * ignored - 50ms);
        EXPECT_LE(took, 1700ms * ignored + 50ms);
        EXPECT_EQ(reader->inventoryRequests(), asked + static_cast<std::size_t>(ignored));
    }
}

TEST_F(ReaderDevice, LateAnswerResetsTheCount) {
    auto reader = addReader("QRF-0001");
    auto d = connected("QRF-0001");
    ticks(3);
    // The answer is due 1050 ms after its request, between the 10th tick at 1000 ms and the 11th
    // at 1100 ms. That is well short of the 17 ticks that would reopen the connection, so the late
    // answer itself must close the request.
    reader->injectFault(qv::kCommandInventory, {sim::ReaderFault::Late, 1050ms}, 1);
    ticks(1);
    ticks(10);
    EXPECT_EQ(d->readCalls(), 10);
    ticks(1);  // the answer arrives
    EXPECT_EQ(d->readCalls(), 0);
    const std::size_t asked = reader->inventoryRequests();
    ticks(1);
    EXPECT_EQ(reader->inventoryRequests(), asked + 1);
}

TEST_F(ReaderDevice, FailureRoundsKeepTheAttachedTags) {
    auto reader = addReader("QRF-0001");
    reader->tagsEnter({"E20034"});
    auto d = connected("QRF-0001");
    ASSERT_EQ(d->setOnTagDeattached("Gone", "Demo"), kOk);
    ticks(3);
    // Three inventory rounds answer with status 5 while the tag is already gone. Reading such a
    // round as an empty field would run the detach script too early, so the departure may show
    // only with the first good round.
    reader->failRounds(3, 5);
    reader->tagsLeave({"E20034"});
    ticks(3);
    EXPECT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"e20034"}));
    EXPECT_TRUE(scripts().empty());
    ticks(2);
    EXPECT_TRUE(d->attachedTags().empty());
    EXPECT_EQ(scripts().size(), 1u);
}

TEST_F(ReaderDevice, AnswersTooLargeForTheAccumulatorAreDroppedAndThePollGoesOn) {
    auto reader = addReader("QRF-0001");
    reader->tagsEnter({"AA01"});
    auto d = connected("QRF-0001");
    ticks(3);
    ASSERT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"aa01"}));
    const std::vector<std::string> crowd = sim::numberedEpcs(0, 2000);
    // Every tag in one answer of about 148 000 bytes, beyond what its length field can say.
    reader->setFullField(true);
    reader->tagsEnter(crowd);
    const std::size_t asked = reader->inventoryRequests();
    ticks(10);
    // An answer that is dropped still ends its request. If it left the request open, the watchdog
    // would allow at most one new request in these ten ticks.
    EXPECT_GE(reader->inventoryRequests(), asked + 9) << "polled every tick";
    EXPECT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"aa01"})) << "no answer was read";
    // The field shrinks: the next answer is read.
    reader->tagsEnter({"BB02"});
    reader->tagsLeave(crowd);
    // The first tag leaves too, so a result of just "bb02" proves that a fresh answer replaced the
    // list that had been held since before the crowd came.
    reader->tagsLeave({"AA01"});
    ticks(2);
    EXPECT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"bb02"}));
    // Without the full field the reader leaves out what does not fit.
    reader->setFullField(false);
    reader->tagsEnter(crowd);
    ticks(2);
    // The field now holds 2001 tags, of which 134 come through in an answer that fits.
    EXPECT_EQ(d->attachedTags().size(), 134u);
}

// ---- two readers ------------------------------------------------------------------

TEST_F(ReaderDevice, EachDeviceObservesOnlyItsOwnReader) {
    auto a = addReader("QRF-0001", "FW A");
    auto b = addReader("QRF-0002", "FW B");
    a->tagsEnter({"AA01"});
    // The same tag twice stands for two reads in one answer. Both are kept in the attached list.
    b->tagsEnter({"BB02", "BB02"});
    auto da = connected("QRF-0001");
    auto db = connected("QRF-0002");
    ticks(3);
    EXPECT_EQ(da->getFirmwareVersion(), (Result{0, "FW A"}));
    EXPECT_EQ(db->getFirmwareVersion(), (Result{0, "FW B"}));
    EXPECT_EQ(texts(da->attachedTags()), (std::vector<std::string>{"aa01"}));
    EXPECT_EQ(texts(db->attachedTags()), (std::vector<std::string>{"bb02", "bb02"}));

    // B falls silent: A's answers do not feed B's watchdog.
    b->silent(1);
    ticks(1);
    // One tick for the ignored request and 16 more bring B to the last count before its reopening,
    // while A is answered on every tick and stays at 0. A count shared between devices, or answers
    // seen by both, would break one of these values.
    ticks(16);
    EXPECT_EQ(db->readCalls(), 16);
    EXPECT_EQ(da->readCalls(), 0);
    ticks(1);
    EXPECT_EQ(db->readCalls(), 0);

    // B leaves: A stays connected.
    b->detach();
    ticks(2);
    EXPECT_FALSE(db->isConnected());
    EXPECT_TRUE(db->reconnectTimerRunning());
    EXPECT_TRUE(da->isConnected());
    EXPECT_FALSE(da->reconnectTimerRunning());
}

// ---- drop, reconnect and disconnect ----------------------------------------------

TEST_F(ReaderDevice, ReconnectsAfterDetachAndAttach) {
    auto reader = addReader("QRF-0001");
    auto d = connected("QRF-0001");
    ticks(3);
    reader->detach();
    ticks(2);
    EXPECT_FALSE(d->isConnected());
    EXPECT_TRUE(d->reconnectTimerRunning());
    ticks(10);  // reconnect ticks fail while the reader is away
    EXPECT_FALSE(d->isConnected());
    // A tag that was not there before the drop shows that the device polls over the new connection
    // rather than keeping an old list.
    reader->tagsEnter({"E20099"});
    reader->attach();
    ticks(10);
    EXPECT_TRUE(d->isConnected());
    EXPECT_FALSE(d->reconnectTimerRunning());
    EXPECT_EQ(texts(d->attachedTags()), (std::vector<std::string>{"e20099"}));
}

// A drop and a requested disconnect differ: the first starts the reconnect timer, the second must
// end it even though the device is already offline. Going through DeviceManager also checks that
// the serial is released.
TEST_F(ReaderDevice, DisconnectStopsTheReconnect) {
    auto reader = addReader("QRF-0001");
    ASSERT_EQ(DeviceManager::shared().connect("QRF-0001"), kOk);
    auto d = std::dynamic_pointer_cast<QRFMini>(DeviceManager::shared().getConnectedDevice("QRF-0001", true));
    ASSERT_TRUE(d);
    ticks(3);
    reader->detach();
    ticks(2);
    ASSERT_TRUE(d->reconnectTimerRunning());
    EXPECT_EQ(DeviceManager::shared().disconnect("QRF-0001"), kOk);
    EXPECT_FALSE(d->reconnectTimerRunning());
    reader->attach();
    // The same ten ticks after attaching are enough for a reconnect in the test above, so staying
    // offline here means that the timer is really stopped.
    ticks(10);
    EXPECT_FALSE(d->isConnected());
    EXPECT_FALSE(d->reader());
    // The serial number is free for a new connect.
    EXPECT_EQ(DeviceManager::shared().connect("QRF-0001"), kOk);
    ticks(3);
    EXPECT_EQ(DeviceManager::shared().getFirmwareVersion("QRF-0001"), (Result{0, "qRF mini FW 2.1.0"}));
    EXPECT_EQ(DeviceManager::shared().disconnect("QRF-0001"), kOk);
}

// ---- tag tracking -----------------------------------------------------------------

TEST(ReaderTagText, LowercaseHexOfTheIdBytes) {
    EXPECT_EQ(TagHelper::getStringFromTag(record("E20034")), "e20034");
    TagRecord none = emptyTagRecord();
    EXPECT_EQ(TagHelper::getStringFromTag(none), "");
    // A negative length counts as no id. A length beyond the record is cut to its 64 bytes, which
    // gives 128 hex digits.
    none.idLength = -3;
    EXPECT_EQ(TagHelper::getStringFromTag(none), "");
    TagRecord full = emptyTagRecord();
    full.idLength = 200;  // more than the record holds: the 64 bytes there are
    EXPECT_EQ(TagHelper::getStringFromTag(full), std::string(128, '0'));
}

// Feeds two inventories straight into an unconnected device and checks what the change between
// them reports. The first sets the starting state and the second is the one under test, so neither
// the clock nor a reader is involved.
TEST_F(ReaderDevice, AttachAndDetachEvents) {
    struct Case {
        const char* name;
        std::vector<std::string> previous, next;
        bool duplicates;
        int status;
        std::vector<std::string> events;  // "+tag" attach, "-tag" detach, in order
        std::vector<std::string> attached;
    };
    // Tags are compared by number of reads: from one "0a" to two is one more arrival, reported
    // only with duplicates on. Arrivals come before departures, and the reads of one new tag stay
    // together, so 0c, 0a, 0b, 0c after 0a gives +0c, +0c, +0b. A status other than 0, positive or
    // negative, leaves the old list and reports nothing. With status 0 the new list replaces the
    // old one, order included, even when no event results.
    const std::vector<Case> cases = {
        {"arrival and departure", {"0a", "0b"}, {"0b", "0c"}, true, 0, {"+0c", "-0a"}, {"0b", "0c"}},
        {"second read reported", {"0a"}, {"0a", "0a"}, true, 0, {"+0a"}, {"0a", "0a"}},
        {"second read not reported", {"0a"}, {"0a", "0a"}, false, 0, {}, {"0a", "0a"}},
        {"one read of two gone", {"0a", "0a"}, {"0a"}, true, 0, {"-0a"}, {"0a"}},
        {"one read of two gone, not reported", {"0a", "0a"}, {"0a"}, false, 0, {}, {"0a"}},
        {"all gone in old order", {"0a", "0b"}, {}, true, 0, {"-0a", "-0b"}, {}},
        {"failure status", {"0a"}, {}, true, -3, {}, {"0a"}},
        {"reader status", {"0a"}, {"0b"}, true, 5, {}, {"0a"}},
        {"twice at once", {}, {"0a", "0a"}, true, 0, {"+0a", "+0a"}, {"0a", "0a"}},
        {"twice at once, not reported", {}, {"0a", "0a"}, false, 0, {"+0a"}, {"0a", "0a"}},
        {"new order only", {"0a", "0b"}, {"0b", "0a"}, true, 0, {}, {"0b", "0a"}},
        {"new tags first, in reader order",
         {"0a"},
         {"0c", "0a", "0b", "0c"},
         true,
         0,
         {"+0c", "+0c", "+0b"},
         {"0c", "0a", "0b", "0c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = QRFMini::init("QRF-0001", DeviceType::QRFMini);
        d->setOnTagAttached("In", "Demo");
        d->setOnTagDeattached("Out", "Demo");
        d->setReportDuplicates(c.duplicates);
        d->inventoryReceived(0, records(c.previous));
        // Throws away the scripts started by the first inventory. Its arrivals also entered the
        // recent tags, hence the size taken next.
        scripts();
        const std::size_t recentBefore = d->recentTags().size();

        d->inventoryReceived(c.status, records(c.next));
        std::vector<std::string> events;
        std::size_t attaches = 0;
        for (const auto& s : scripts()) {
            ASSERT_EQ(s.param.size(), 1u);
            ASSERT_EQ(s.param[0].size(), 1u);
            const auto& dict = s.param[0][0];
            EXPECT_EQ(dict.value("deviceName", ""), "QRF-0001");
            EXPECT_EQ(dict.value("type", ""), "qRFminiTag");
            std::string event = s.script == "In" ? "+" : "-";
            event.append(dict.value("data", std::string("?")));
            events.push_back(event);
            if (s.script == "In") ++attaches;
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(texts(d->attachedTags()), c.attached);
        // Recent tags grow by one for each reported arrival. Departures add nothing, nor does a
        // second read that goes unreported because duplicates are off.
        EXPECT_EQ(d->recentTags().size() - recentBefore, attaches);
    }
}

TEST_F(ReaderDevice, EventsNeedBothNamesButRecentTagsGrowAnyway) {
    auto d = QRFMini::init("QRF-0001", DeviceType::QRFMini);
    d->setOnTagAttached("", "Demo");  // no script name: no attach script
    d->setOnTagDeattached("Out", "Demo");
    d->inventoryReceived(0, records({"0a"}));
    EXPECT_TRUE(scripts().empty());
    EXPECT_EQ(d->recentTags().size(), 1u);
    // The last read is set by an arrival that starts its script, not by the arrival alone.
    EXPECT_EQ(d->lastRead(), "");
    // The detach script was fully named, so the silence after the tag leaves comes from this
    // reset.
    d->resetScriptEvents();
    d->inventoryReceived(0, {});
    EXPECT_TRUE(scripts().empty());
}

TEST_F(ReaderDevice, ReadModes) {
    auto d = QRFMini::init("QRF-0001", DeviceType::QRFMini);
    // Unpacks a read result: the outer array must hold exactly one item, itself a list with one
    // dictionary per tag.
    auto reported = [](const Result& r) {
        std::vector<std::string> tags;
        EXPECT_EQ(r.code, 0);
        const auto json = nlohmann::json::parse(r.text);
        EXPECT_EQ(json.size(), 1u);
        for (const auto& dict : json[0]) {
            EXPECT_EQ(dict.value("type", ""), "qRFminiTag");
            tags.push_back(dict.value("data", ""));
        }
        return tags;
    };
    // Nothing attached: one empty item, which becomes the last read.
    const Result empty = d->read(ReadMode::Single, ReadType::None);
    EXPECT_EQ(reported(empty), std::vector<std::string>{});
    EXPECT_EQ(d->read(ReadMode::Last, ReadType::None), empty);

    d->inventoryReceived(0, records({"0a", "0b", "0a"}));
    // Single takes the first attached tag, Unique the first read of each tag in order, and
    // Multiple the whole list with its repeats.
    EXPECT_EQ(reported(d->read(ReadMode::Single, ReadType::None)), (std::vector<std::string>{"0a"}));
    EXPECT_EQ(reported(d->read(ReadMode::Unique, ReadType::None)), (std::vector<std::string>{"0a", "0b"}));
    const Result multiple = d->read(ReadMode::Multiple, ReadType::None);
    EXPECT_EQ(reported(multiple), (std::vector<std::string>{"0a", "0b", "0a"}));
    EXPECT_EQ(d->read(ReadMode::Last, ReadType::None), multiple);

    // The read type is checked before the mode: None as a mode gives -50 here because RFID was
    // passed as the type, but -57 below where the type is None.
    EXPECT_EQ(d->read(ReadMode::None, ReadType::RFID), (Result{-50, "Plug-in got wrong parameters"}));
    EXPECT_EQ(d->read(ReadMode::Single, ReadType::Barcode), (Result{-50, "Plug-in got wrong parameters"}));
    EXPECT_EQ(d->read(ReadMode::None, ReadType::None),
              (Result{-57, "Device does not support \"<readMode>\" read mode"}));
    EXPECT_EQ(d->read(ReadMode::Write, ReadType::None).code, -57);
    // The refused reads above did not replace the stored one, so Last still returns the result of
    // Multiple.
    EXPECT_EQ(d->read(ReadMode::Last, ReadType::None), multiple);

    // An attach with its script set becomes the last read.
    d->setOnTagAttached("In", "Demo");
    d->inventoryReceived(0, records({"e20034"}));
    const auto starts = scripts();
    ASSERT_EQ(starts.size(), 1u);
    const Result last = d->read(ReadMode::Last, ReadType::None);
    // The script and the last read carry the same JSON, so a script can ask for the last read and
    // get what it was started with.
    EXPECT_EQ(nlohmann::json::parse(last.text), starts[0].param);
    EXPECT_EQ(starts[0].param[0][0].value("data", ""), "e20034");
}

// The window counts from the time of arrival, not from the last time a tag was seen. After the
// last inventory 01 is 130 s old although it was still read 10 s ago, so a window of 60 s leaves
// it out.
TEST_F(ReaderDevice, RecentTagsByAgeAndCutAtTenThousand) {
    auto d = QRFMini::init("QRF-0001", DeviceType::QRFMini);
    d->inventoryReceived(0, records({"01", "02"}));
    Clock::advance(120s);
    d->inventoryReceived(0, records({"03", "01"}));  // 01 stays, 02 leaves, 03 arrives
    Clock::advance(10s);
    d->inventoryReceived(0, records({"02"}));  // 02 arrives again
    // A window of 0 s holds nothing, not even the tag that has arrived at this very moment.
    EXPECT_EQ(d->getRecentTags(Number{0}), (Result{0, ""}));
    EXPECT_EQ(d->getRecentTags(Number{60}), (Result{0, "03\r02"}));
    // Entries run from oldest to newest, and a tag that left and came back is listed once per
    // arrival.
    EXPECT_EQ(d->getRecentTags(Number{3600}), (Result{0, "01\r02\r03\r02"}));
    // 03 arrived 10 s ago: a window of 10.5 s holds it, one of 9.5 s does not.
    EXPECT_EQ(d->getRecentTags(Number{10.5}), (Result{0, "03\r02"}));
    EXPECT_EQ(d->getRecentTags(Number{9.5}), (Result{0, "02"}));

    // 10001 arrivals: the oldest goes, 10000 remain.
    auto e = QRFMini::init("QRF-0002", DeviceType::QRFMini);
    std::vector<std::string> many;
    for (int i = 0; i < 10001; ++i) {
        // Eight hex digits and the closing zero byte.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", i);
        many.push_back(hex);
    }
    // All 10001 tags arrive in a single inventory, so the limit must hold within one round. The
    // numbers run from 0 to 10000, which is 2710 in hex, and number 0 is the one dropped.
    e->inventoryReceived(0, records(many));
    const auto recent = e->recentTags();
    ASSERT_EQ(recent.size(), 10000u);
    EXPECT_EQ(recent.front().tag(), "00000001");
    EXPECT_EQ(recent.back().tag(), "00002710");
}

TEST_F(ReaderDevice, Settings) {
    auto d = QRFMini::init("QRF-0001", DeviceType::QRFMini);
    EXPECT_EQ(d->getReportDuplicates(), (Result{0, "True"}));
    EXPECT_EQ(d->setReportDuplicates(false), kOk);
    EXPECT_EQ(d->getReportDuplicates(), (Result{0, "False"}));
    // The reset brings duplicates back to the default of a new device, which is to report them.
    EXPECT_EQ(d->resetQRFMini(), kOk);
    EXPECT_EQ(d->getReportDuplicates(), (Result{0, "True"}));
}

// Tags entering and leaving the simulated field reach the scripts once per arrival.
TEST_F(ReaderDevice, FieldChangesRunTheScripts) {
    auto reader = addReader("QRF-0001");
    auto d = connected("QRF-0001");
    d->setOnTagAttached("In", "Demo");
    d->setOnTagDeattached("Out", "Demo");
    ticks(3);
    reader->tagsEnter({"E20034", "E20035"});
    // The tags are read in several rounds during these ticks, yet each may start its script only
    // once, when it arrives. The five ticks also let the arrivals be reported before the
    // departure, which fixes the order checked below.
    ticks(5);
    reader->tagsLeave({"E20034"});
    ticks(5);
    std::vector<std::string> events;
    for (const auto& s : scripts()) events.push_back(s.script + " " + s.param[0][0].value("data", ""));
    EXPECT_EQ(events, (std::vector<std::string>{"In e20034", "In e20035", "Out e20034"}));
}

}  // namespace
