// The phone's NFC reader: presence, connection and reads through the NDEF
// reader session, on the virtual clock. Each read runs on a calling thread
// of its own while the test serves the main queue, as the host does.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "Platform/CoreNFC/NFCSimulation.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIDevice.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Nfc/NFCReader.h"

namespace {

using CoreNFC::NFCNDEFMessage;
using CoreNFC::NFCNDEFPayload;
using CoreNFC::NFCSimulation;
using json = nlohmann::json;

CoreNFC::Bytes bytes(const std::string& s) { return CoreNFC::Bytes(s.begin(), s.end()); }

// The payload structure is filled in the order ID, payload, type, TNF, which differs from the
// order of the parameters here. The ID is left empty.
NFCNDEFPayload record(std::uint8_t tnf, const std::string& type, CoreNFC::Bytes payload) {
    return NFCNDEFPayload{{}, std::move(payload), bytes(type), tnf};
}

// "http://www.example.com" in the URI record's abbreviated form.
NFCNDEFMessage uriTag(const std::string& host = "example.com") {
    CoreNFC::Bytes payload{0x01};
    payload.insert(payload.end(), host.begin(), host.end());
    return NFCNDEFMessage{{record(1, "U", payload)}};
}

// The test's thread plays the phone's main thread and must never block on a read. A test therefore
// starts a read with startRead(), shows tags with present(), ends the session if its mode does not
// do so itself, and collects the answer with finish().
class NFCReaderTest : public ::testing::Test {
protected:
    // The clock and the queue are put in order first, then the shared simulation, manager and
    // device kinds. The reader is made last, so it starts from that clean state.
    void SetUp() override {
        Dispatch::Clock::useVirtual();
        Dispatch::discardPending();
        NFCSimulation::reset();
        DeviceManager::shared().resetForTesting();
        DeviceKinds::resetForTesting();
        UIKit::UIDevice::currentDevice().setSystemVersion("13.0");
        // The counter is not reset between tests, so its value is noted here and only a change
        // counts in TearDown().
        trips_ = Dispatch::guardTrips();
        reader_ = NFCReader::init("iPhone", DeviceType::iPhone);
    }
    // Cancelling first ends a session that a failed test may have left open, and serving the queue
    // delivers that end. The simulation is reset only afterwards.
    void TearDown() override {
        NFCSimulation::cancel();
        Dispatch::drainMainQueue();
        EXPECT_EQ(Dispatch::guardTrips(), trips_) << "a wait ran into the real-time guard";
        NFCSimulation::reset();
        DeviceManager::shared().resetForTesting();
        Dispatch::discardPending();
    }

    // Starts a read on a calling thread and serves the main queue until its
    // session reads.
    std::future<Result> startRead(ReadMode mode) {
        // The thread gets its own shared pointer, which keeps the reader alive for as long as the
        // read runs.
        auto reader = reader_;
        // The async policy forces a real thread. A deferred call would run inside get(), on the
        // test's own thread, where a read is refused.
        auto result = std::async(std::launch::async, [reader, mode] { return reader->read(mode, ReadType::None); });
        // A tag shown before the session reads would reach nobody, so the helper returns only once
        // it does.
        EXPECT_TRUE(Dispatch::runMainQueueUntil([] { return NFCSimulation::sessionReading(); }));
        return result;
    }
    // Serves the main queue until the read has returned.
    static Result finish(std::future<Result>& read) {
        // Asks the future with a zero wait and serves the queue in between. Calling get() straight
        // away would block the thread that has to deliver the session's callbacks.
        EXPECT_TRUE(Dispatch::runMainQueueUntil(
            [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return read.get();
    }
    static void present(NFCNDEFMessage message) {
        // The check demands that a session took the tag, so this helper suits only a read in
        // progress. Draining the queue afterwards means the detection has been handled when the
        // helper returns.
        EXPECT_TRUE(NFCSimulation::presentTag({std::move(message)}));
        Dispatch::drainMainQueue();
    }

    std::shared_ptr<NFCReader> reader_;
    std::uint64_t trips_ = 0;
};

// A result is a code with a text. Zero is success, even when the text is empty.
TEST_F(NFCReaderTest, PresenceAndVersions) {
    EXPECT_EQ(NFCReader::getAvailableDevices(), (Result{0, "iPhone"}));
    EXPECT_EQ(reader_->disconnect(), (Result{0, "0"}));
    EXPECT_EQ(reader_->getFirmwareVersion(), (Result{-4, "Not implemented"}));
    UIKit::UIDevice::currentDevice().setSystemVersion("11.2");
    EXPECT_EQ(reader_->getSoftwareVersion(), (Result{0, "11.2"}));

    // Through the manager: a registered reader is not offered again.
    ASSERT_EQ(DeviceManager::shared().connect("iPhone"), (Result{0, "0"}));
    // Once registered the phone is missing from the list, but the code stays 0. That differs from
    // a phone that cannot read, which answers -51.
    EXPECT_EQ(NFCReader::getAvailableDevices(), (Result{0, ""}));
    EXPECT_EQ(DeviceManager::shared().disconnect("iPhone"), (Result{0, "0"}));
    EXPECT_EQ(NFCReader::getAvailableDevices(), (Result{0, "iPhone"}));
}

// The refusal is not remembered: the same reader object connects as soon as reading is available
// again.
TEST_F(NFCReaderTest, PhoneWithoutReadingRefusesConnect) {
    NFCSimulation::setReadingAvailable(false);
    EXPECT_EQ(reader_->connect(), (Result{-51, "NFC Reading is not supported on this iOS device!"}));
    EXPECT_FALSE(reader_->isConnected());
    EXPECT_EQ(NFCReader::getAvailableDevices(), (Result{-51, ""}));
    NFCSimulation::setReadingAvailable(true);
    EXPECT_EQ(reader_->connect(), (Result{0, "0"}));
    EXPECT_TRUE(reader_->isConnected());
}

TEST_F(NFCReaderTest, ReadTypesAreRefusedAndLastStartsEmpty) {
    for (ReadType t : {ReadType::RFID, ReadType::Barcode, ReadType::Magnetic})
        EXPECT_EQ(reader_->read(ReadMode::Single, t), (Result{-50, "Plug-in got wrong parameters"}));
    // Before the first read the stored answer is an empty text, not an empty JSON array; a read
    // that ended without tags stores "[]".
    EXPECT_EQ(reader_->read(ReadMode::Last, ReadType::None), (Result{0, ""}));
    // Neither the refused types nor Last may open a session.
    EXPECT_EQ(NFCSimulation::sessionsBegun(), 0u);
}

// Nothing cancels here: one detection is enough to end the session and release the waiting read.
TEST_F(NFCReaderTest, SingleReadsOneTagAndTheSessionEndsItself) {
    auto read = startRead(ReadMode::Single);
    EXPECT_EQ(NFCSimulation::alertMessage(), "Read mode: Single\nItems read: 0");
    present(uriTag());
    Result result = finish(read);
    ASSERT_EQ(result.code, 0);
    // Both sides are parsed, so key order and spacing do not matter. The outer array has one entry
    // per detection, the inner one an entry per record, and each record carries the device's name.
    EXPECT_EQ(json::parse(result.text),
              json::parse(R"([[{"type":"ndefUri","data":"http://www.example.com","deviceName":"iPhone"}]])"));
    EXPECT_FALSE(NFCSimulation::sessionReading());
    // Last repeats the stored result, code and text alike, without a new session.
    EXPECT_EQ(reader_->read(ReadMode::Last, ReadType::None), result);
}

TEST_F(NFCReaderTest, MultipleAndUniqueCollectDetectionsInOrder) {
    struct Case {
        ReadMode mode;
        int expectedItems;
    };
    // Tags: A, A again, then B.
    for (const Case& c : {Case{ReadMode::Multiple, 3}, Case{ReadMode::Unique, 2}}) {
        // Both rounds use the same reader, so the second also shows that the items of the first do
        // not carry over. Tags A, A, B count as 3 in Multiple and as 2 in Unique, which skips the
        // repeated A.
        auto read = startRead(c.mode);
        present(uriTag("a.example"));
        present(uriTag("a.example"));
        present(uriTag("b.example"));
        EXPECT_EQ(NFCSimulation::alertMessage(),
                  "Read mode: " + rawValue(c.mode) + "\nItems read: " + std::to_string(c.expectedItems));
        // These modes go on reading after a detection, so the session has to be ended from
        // outside.
        EXPECT_TRUE(NFCSimulation::cancel());
        json items = json::parse(finish(read).text);
        // Fatal, because back() and the index below need at least one item.
        ASSERT_EQ(items.size(), std::size_t(c.expectedItems)) << rawValue(c.mode);
        EXPECT_EQ(items.back()[0]["data"], "http://www.b.example");
        EXPECT_EQ(items[0][0]["data"], "http://www.a.example");
    }
}

TEST_F(NFCReaderTest, SmartPosterMediaAndEmptyMessages) {
    // A poster holding a URI and a Text record, between two records that are
    // left out.
    CoreNFC::Bytes poster{0x91, 0x01, 0x0C, 'U', 0x01};
    // Completes the URI record, whose length byte 0C is 12: one prefix byte and the 11 letters of
    // "example.com". The Text record added next carries the end mark, so the two form one whole
    // inner message.
    for (char ch : std::string("example.com")) poster.push_back(std::uint8_t(ch));
    const CoreNFC::Bytes text{0x51, 0x01, 0x05, 'T', 0x02, 'e', 'n', 'H', 'i'};
    poster.insert(poster.end(), text.begin(), text.end());

    auto read = startRead(ReadMode::Multiple);
    present(NFCNDEFMessage{
        {record(2, "text/plain", bytes("before")), record(1, "Sp", poster), record(1, "T", {0x02, 'e', 'n', 'X'})}});
    // The bytes 00 FF are "AP8=" in Base64. A media record of this kind also gets an empty data
    // entry beside base64Data.
    present(NFCNDEFMessage{{record(2, "image/png", {0x00, 0xFF})}});
    // A message without records still counts as a detection and adds an empty inner array.
    present(NFCNDEFMessage{});
    EXPECT_TRUE(NFCSimulation::cancel());
    json items = json::parse(finish(read).text);
    EXPECT_EQ(items, json::parse(R"([
        [{"type":"ndefUri","data":"http://www.example.com","deviceName":"iPhone"},
         {"type":"ndefText","language":"en","data":"Hi","deviceName":"iPhone"}],
        [{"type":"image/png","base64Data":"AP8=","data":"","deviceName":"iPhone"}],
        []])"));
}

// The inner header promises 0x20, or 32, payload bytes and none follow. The detection is dropped
// whole: the item count stays at 0, and the next tag becomes the first item.
TEST_F(NFCReaderTest, UnreadableDetectionAddsNothingAndTheSessionGoesOn) {
    auto read = startRead(ReadMode::Multiple);
    // A Smart Poster whose inner message runs past its end.
    present(NFCNDEFMessage{{record(1, "Sp", {0xD1, 0x01, 0x20, 'U'})}});
    EXPECT_TRUE(NFCSimulation::sessionReading());
    EXPECT_EQ(NFCSimulation::alertMessage(), "Read mode: Multiple\nItems read: 0");
    present(uriTag());
    EXPECT_TRUE(NFCSimulation::cancel());
    EXPECT_EQ(json::parse(finish(read).text).size(), 1u);
}

TEST_F(NFCReaderTest, CancelAndTimeLimitEndTheReadWithWhatItHas) {
    auto read = startRead(ReadMode::Multiple);
    EXPECT_TRUE(NFCSimulation::cancel());
    Result cancelled = finish(read);
    EXPECT_EQ(cancelled.code, 0);
    // Cancelling is a normal end. With nothing read the answer is code 0 and an empty array, and
    // this also becomes the answer to Last.
    EXPECT_EQ(json::parse(cancelled.text), json::array());
    EXPECT_EQ(reader_->read(ReadMode::Last, ReadType::None), cancelled);

    // The platform's own time limit ends a read nobody finishes.
    read = startRead(ReadMode::Unique);
    present(uriTag());
    // Stops one second short of the limit to show the session is still open, then takes the last
    // second. The virtual clock makes the wait take no real time.
    Dispatch::Clock::advance(CoreNFC::NFCNDEFReaderSession::kTimeLimit - std::chrono::seconds(1));
    EXPECT_TRUE(NFCSimulation::sessionReading());
    Dispatch::Clock::advance(std::chrono::seconds(1));
    EXPECT_EQ(json::parse(finish(read).text).size(), 1u);
}

TEST_F(NFCReaderTest, ASecondReadDoesNotDisturbTheWaitingOne) {
    auto first = startRead(ReadMode::Multiple);
    present(uriTag());
    // Called on the thread that serves the main queue, yet the answer is that a read is in
    // progress, so that condition is found before the one about the main thread.
    Result second = reader_->read(ReadMode::Single, ReadType::None);
    EXPECT_EQ(second, (Result{-80, "A read is already in progress"}));
    EXPECT_EQ(NFCSimulation::sessionsBegun(), 1u);
    EXPECT_TRUE(NFCSimulation::cancel());
    EXPECT_EQ(json::parse(finish(first).text).size(), 1u);
}

TEST_F(NFCReaderTest, AReadOnTheMainThreadIsRefusedAtOnce) {
    Dispatch::drainMainQueue();  // this thread now serves the main queue
    ASSERT_TRUE(Dispatch::isMainThread());
    // A read blocks its caller until the session ends, and the session's callbacks need the main
    // queue. Waiting on the main thread would hold up the very calls that end the wait.
    EXPECT_EQ(reader_->read(ReadMode::Single, ReadType::None), (Result{-80, "The read cannot run on the main thread"}));
    EXPECT_EQ(NFCSimulation::sessionsBegun(), 0u);
    // Last opens no session, so it may answer there; the refusal left
    // nothing behind.
    EXPECT_EQ(reader_->read(ReadMode::Last, ReadType::None), (Result{0, ""}));
    auto read = startRead(ReadMode::Single);
    present(uriTag());
    EXPECT_EQ(finish(read).code, 0);
}

TEST_F(NFCReaderTest, ASessionThePlatformWillNotBeginFailsTheRead) {
    // A successful read comes first so that Last has a known answer, which the failed read below
    // must leave as it is.
    auto read = startRead(ReadMode::Single);
    present(uriTag());
    const Result first = finish(read);
    ASSERT_EQ(first.code, 0);

    // The phone's reader went away after connecting.
    NFCSimulation::setReadingAvailable(false);
    // startRead() does not fit here, because it waits for a session that reads and this one never
    // begins.
    auto refused = std::async(std::launch::async, [this] { return reader_->read(ReadMode::Multiple, ReadType::None); });
    EXPECT_EQ(finish(refused), (Result{-80, "Feature not supported"}));
    EXPECT_EQ(reader_->read(ReadMode::Last, ReadType::None), first);
    NFCSimulation::setReadingAvailable(true);

    // Another session holds the reader.
    struct Quiet : CoreNFC::NFCNDEFReaderSessionDelegate {
        void readerSession(CoreNFC::NFCNDEFReaderSession&, const CoreNFC::NFCReaderError&) override {}
        void readerSession(CoreNFC::NFCNDEFReaderSession&, const std::vector<NFCNDEFMessage>&) override {}
    };
    auto other = std::make_shared<Quiet>();
    auto holder = CoreNFC::NFCNDEFReaderSession::create(other, Dispatch::Queue::main(), false);
    holder->begin();
    auto busy = std::async(std::launch::async, [this] { return reader_->read(ReadMode::Single, ReadType::None); });
    // The same code as for missing support; only the text tells the two causes apart.
    EXPECT_EQ(finish(busy), (Result{-80, "System resource unavailable"}));
    // Gives the reader up again before the test ends.
    holder->invalidate();
}

// A session that breaks off after it began counts as a success with the items so far, unlike one
// that could not begin, which gives -80.
TEST_F(NFCReaderTest, AFailureWhileReadingKeepsWhatWasRead) {
    auto read = startRead(ReadMode::Multiple);
    present(uriTag());
    EXPECT_TRUE(NFCSimulation::terminate());
    const Result result = finish(read);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(json::parse(result.text).size(), 1u);
}

}  // namespace
