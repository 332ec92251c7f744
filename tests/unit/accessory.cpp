// The External Accessory stand-in: the manager's list and notifications,
// sessions, stream events on run loops, the far end's side of a link, and an
// accessory that leaves in the middle of a session. On the virtual clock;
// the main thread drains the main queue where stream events are delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using EA::StreamEvent;
using EA::StreamStatus;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Records what the app wrote and the session notices; can echo.
class RecordingFarEnd : public EA::AccessoryFarEnd {
public:
    // Each chunk becomes one log entry such as "com.example.a:ping", so a test sees the bytes and
    // also how the writes were split. With echo set, a copy of the chunk goes straight back on the
    // same protocol.
    void received(const std::string& protocol, std::span<const std::uint8_t> bytes) override {
        std::lock_guard<std::mutex> g(m);
        log.push_back(protocol + ":" + std::string(bytes.begin(), bytes.end()));
        if (echo) echo->send(protocol, Bytes(bytes.begin(), bytes.end()));
    }
    // Openings and closings share the log with the data, so one comparison checks their order
    // relative to the writes.
    void sessionOpened(const std::string& protocol) override {
        std::lock_guard<std::mutex> g(m);
        log.push_back("open " + protocol);
    }
    void sessionClosed(const std::string& protocol) override {
        std::lock_guard<std::mutex> g(m);
        log.push_back("close " + protocol);
    }
    // Answers a copy made under the lock, so the caller can compare it while the far end goes on
    // logging.
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> g(m);
        return log;
    }
    std::mutex m;
    std::vector<std::string> log;
    // Null unless a test sets it; the far end then only records.
    std::shared_ptr<EA::AccessoryLink> echo;
};

// A stream delegate that records events and reads what it is told to.
class Recorder : public EA::StreamDelegate {
public:
    // Does at most one read of readChunk bytes per event and leaves the rest in the stream, so
    // what remains comes only if the stream repeats the event. With readChunk at 0 the event is
    // recorded and the bytes stay unread. There is no lock here: whoever delivers events on
    // another thread must guard the recorder.
    void stream(EA::Stream& s, StreamEvent event) override {
        events.emplace_back(&s, event);
        if (event == StreamEvent::HasBytesAvailable && readChunk > 0) {
            auto* in = dynamic_cast<EA::InputStream*>(&s);
            Bytes buf(readChunk);
            long n = in->read(buf.data(), buf.size());
            // A read answers 0 at the end of the stream and -1 on a closed or failed one; neither
            // adds data.
            if (n > 0) data.insert(data.end(), buf.begin(), buf.begin() + n);
        }
    }
    // Counts the event for that one stream, so a recorder shared by several streams could still
    // tell them apart.
    int count(const EA::Stream* s, StreamEvent e) const {
        return static_cast<int>(std::count(events.begin(), events.end(), std::make_pair(s, e)));
    }
    // The stream pointers are only compared, never followed, so the record may outlive the
    // streams.
    std::vector<std::pair<const EA::Stream*, StreamEvent>> events;
    std::size_t readChunk = 64;
    Bytes data;
};

// The fields run name, manufacturer, model, serial number, firmware, hardware, protocols. Two
// protocols are offered so that a test can open one and check that the other stays unaffected.
EA::AccessoryInfo printerInfo() {
    return {"Printer One", "SELVORAN", "SP-1", "PRN-0001", "2.1", "1.0", {"com.example.a", "com.example.b"}};
}

class AccessoryTest : public ::testing::Test {
protected:
    // The main queue is drained before the observer is added, so that blocks left by an earlier
    // test cannot add to this one's notices. The guard handler turns a tripped guard into a test
    // failure.
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
        farEnd = std::make_shared<RecordingFarEnd>();
        link = EA::AccessoryLink::create(printerInfo(), farEnd);
        EA::EAAccessoryManager::shared().registerForLocalNotifications();
        // The observer captures the fixture, so it has to be removed with this token before the
        // fixture goes away. The prefix check keeps notices from other parts of the program out of
        // the counts.
        token = Dispatch::NotificationCenter::defaultCenter().addObserver("", std::nullopt, [this](const auto& n) {
            if (n.name.rfind("EAAccessory", 0) == 0) notices.push_back(n);
        });
    }
    // The link is let go first and its consequences are run while the observer and the
    // registration are still in place. Only then is the observer removed, and whatever is still
    // queued is discarded so that it cannot run in the next test.
    void TearDown() override {
        link.reset();
        settle();
        Dispatch::NotificationCenter::defaultCenter().removeObserver(token);
        EA::EAAccessoryManager::shared().unregisterForLocalNotifications();
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    // Lets the far-end context and the main queue run what they were given.
    static void settle() { Clock::advance(0ms); }

    // Each direction has its own recorder. The session pointer is what keeps the session open:
    // resetting it closes the session.
    struct Open {
        std::shared_ptr<EA::EASession> session;
        std::shared_ptr<Recorder> in = std::make_shared<Recorder>();
        std::shared_ptr<Recorder> out = std::make_shared<Recorder>();
    };
    // Needs an attached link that offers the protocol. Delegates are set and the streams scheduled
    // before they are opened, so that the opening events are recorded too; the final settle
    // delivers them.
    Open openSession(const std::string& protocol = "com.example.a") {
        Open o;
        o.session = EA::EASession::initWithAccessory(link->accessory(), protocol);
        EXPECT_TRUE(o.session);
        // An ASSERT macro needs a function returning void, so the failure is recorded above and
        // the function leaves here before touching the null session.
        if (!o.session) return o;
        o.session->inputStream()->setDelegate(o.in);
        o.session->outputStream()->setDelegate(o.out);
        // The casts give both pointers the common base type, without which the braced list has no
        // single element type to loop over.
        for (EA::Stream* s : {static_cast<EA::Stream*>(o.session->inputStream().get()),
                              static_cast<EA::Stream*>(o.session->outputStream().get())}) {
            s->scheduleInRunLoop(Dispatch::RunLoop::main());
            s->open();
        }
        settle();
        return o;
    }
    // Answers what the stream answers: the number of bytes taken, which may be fewer than offered,
    // 0 while writes are stalled, or -1 when the stream is not open.
    long write(const Open& o, const std::string& text) {
        return o.session->outputStream()->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    std::shared_ptr<RecordingFarEnd> farEnd;
    std::shared_ptr<EA::AccessoryLink> link;
    Dispatch::NotificationCenter::Token token{};
    std::vector<Dispatch::Notification> notices;
};

class DisconnectRecorder : public EA::EAAccessoryDelegate {
public:
    // Takes its readings during the call itself, since the list and the thread can only be judged
    // at that moment.
    void accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& a) override {
        calls.push_back(a);
        stillListed = false;
        for (auto& c : EA::EAAccessoryManager::shared().connectedAccessories()) stillListed |= (c == a);
        onMain = Dispatch::isMainThread();
    }
    std::vector<std::shared_ptr<EA::EAAccessory>> calls;
    // Both flags start at the value the test rejects, so a callback that never comes cannot pass
    // for a correct one.
    bool stillListed = true;
    bool onMain = false;
};

TEST_F(AccessoryTest, AttachListsTheAccessoryAndPostsOnTheMainQueue) {
    link->attach();
    auto list = EA::EAAccessoryManager::shared().connectedAccessories();
    ASSERT_EQ(list.size(), 1u);
    auto a = list[0];
    EXPECT_EQ(a, link->accessory());
    EXPECT_TRUE(a->connected());
    EXPECT_EQ(a->name(), "Printer One");
    EXPECT_EQ(a->manufacturer(), "SELVORAN");
    EXPECT_EQ(a->modelNumber(), "SP-1");
    EXPECT_EQ(a->serialNumber(), "PRN-0001");
    EXPECT_EQ(a->firmwareRevision(), "2.1");
    EXPECT_EQ(a->hardwareRevision(), "1.0");
    EXPECT_EQ(a->protocolStrings(), (std::vector<std::string>{"com.example.a", "com.example.b"}));

    EXPECT_TRUE(notices.empty()) << "posted through the main queue, not on the attaching call";
    Dispatch::drainMainQueue();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].name, EA::EAAccessoryDidConnectNotification);
    EXPECT_EQ(EA::accessoryFromNotification(notices[0]), a);
    // The notification carries the connection ID as decimal text, not the accessory object;
    // accessoryFromNotification leads back to the object.
    EXPECT_EQ(notices[0].userInfo.at(EA::EAAccessoryKey), std::to_string(a->connectionID()));

    link->attach();  // already attached: nothing
    Dispatch::drainMainQueue();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(EA::EAAccessoryManager::shared().connectedAccessories().size(), 1u);
}

TEST_F(AccessoryTest, DetachTellsDelegateThenPostsAndReattachMakesANewAccessory) {
    link->attach();
    auto first = link->accessory();
    auto delegate = std::make_shared<DisconnectRecorder>();
    first->setDelegate(delegate);
    Dispatch::drainMainQueue();
    // Drops the notice of the attach, so that the count of one below can only be the disconnect.
    notices.clear();

    link->detach();
    // The state changes within the detach call, before the main queue has run; the delegate and
    // the observer hear of it only from the drain below.
    EXPECT_FALSE(first->connected());
    EXPECT_TRUE(EA::EAAccessoryManager::shared().connectedAccessories().empty());
    EXPECT_FALSE(link->accessory());
    Dispatch::drainMainQueue();
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0], first);
    EXPECT_FALSE(delegate->stillListed);
    EXPECT_TRUE(delegate->onMain);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].name, EA::EAAccessoryDidDisconnectNotification);
    EXPECT_EQ(EA::accessoryFromNotification(notices[0]), first);

    link->attach();
    // A reattach carries nothing over from the old object, its delegate included, so a client has
    // to set its delegate again after each attach.
    auto second = link->accessory();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_NE(second->connectionID(), first->connectionID());
    EXPECT_FALSE(first->connected()) << "an old accessory object stays gone";
    EXPECT_FALSE(second->delegate());
}

TEST_F(AccessoryTest, NotificationsOnlyWhileRegisteredAndRegistrationsCount) {
    auto& manager = EA::EAAccessoryManager::shared();
    // SetUp already registered once, so the count goes 1, 2, 1 here and the attach is still
    // announced. The two calls further down take it to 0 and leave it there, which also makes the
    // unregister in TearDown harmless.
    manager.registerForLocalNotifications();  // two registrations now
    manager.unregisterForLocalNotifications();
    link->attach();
    Dispatch::drainMainQueue();
    EXPECT_EQ(notices.size(), 1u) << "one registration left";

    manager.unregisterForLocalNotifications();
    manager.unregisterForLocalNotifications();  // below zero stays at zero
    EXPECT_FALSE(manager.notificationsRegistered());
    // With no registration left, neither the departure nor the new arrival adds a notice, and the
    // count stays at the earlier one.
    link->detach();
    link->attach();
    Dispatch::drainMainQueue();
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(AccessoryTest, SessionNeedsAConnectedAccessoryAndAnOfferedProtocol) {
    EXPECT_FALSE(EA::EASession::initWithAccessory(nullptr, "com.example.a"));
    link->attach();
    auto a = link->accessory();
    EXPECT_FALSE(EA::EASession::initWithAccessory(a, "com.example.c"));
    EXPECT_FALSE(EA::EASession::initWithAccessory(a, "com.example.A")) << "protocols match case-sensitively";
    auto session = EA::EASession::initWithAccessory(a, "com.example.b");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessory(), a);
    EXPECT_EQ(session->protocolString(), "com.example.b");
    // Creating the session does not open its streams; each needs its own open call.
    EXPECT_EQ(session->inputStream()->streamStatus(), StreamStatus::NotOpen);
    // Holding the accessory object is not enough: once it has left, even a protocol it offered is
    // refused.
    link->detach();
    EXPECT_FALSE(EA::EASession::initWithAccessory(a, "com.example.a"));
}

TEST_F(AccessoryTest, BytesTravelBothWaysWithTheirEvents) {
    link->attach();
    auto o = openSession();
    auto* in = o.session->inputStream().get();
    auto* out = o.session->outputStream().get();
    EXPECT_EQ(in->streamStatus(), StreamStatus::Open);
    EXPECT_EQ(o.in->count(in, StreamEvent::OpenCompleted), 1);
    EXPECT_EQ(o.out->count(out, StreamEvent::OpenCompleted), 1);
    // The first room event comes with the opening, before anything is written.
    EXPECT_EQ(o.out->count(out, StreamEvent::HasSpaceAvailable), 1);
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 0);
    EXPECT_TRUE(link->sessionOpen("com.example.a"));
    EXPECT_FALSE(link->sessionOpen("com.example.b"));

    EXPECT_TRUE(o.session->outputStream()->hasSpaceAvailable());
    EXPECT_EQ(write(o, "ping"), 4);
    EXPECT_EQ(write(o, "pong"), 4);
    settle();
    // The two writes stay two entries in their order; they are not merged into "pingpong".
    EXPECT_EQ(farEnd->taken(),
              (std::vector<std::string>{"open com.example.a", "com.example.a:ping", "com.example.a:pong"}));
    EXPECT_EQ(link->bytesReceived(), 8u);
    // A lower bound, because the number of room events after two writes is not fixed: one from the
    // opening and at least one more.
    EXPECT_GE(o.out->count(out, StreamEvent::HasSpaceAvailable), 2) << "room again after a write";

    EXPECT_TRUE(link->send("com.example.a", {'h', 'i'}));
    EXPECT_FALSE(link->send("com.example.b", {'x'})) << "no session of that protocol";
    // The bytes are already readable before the event has been delivered; the settle below is what
    // makes the delegate read them.
    EXPECT_TRUE(in->hasBytesAvailable());
    settle();
    EXPECT_EQ(o.in->data, (Bytes{'h', 'i'}));
    EXPECT_FALSE(in->hasBytesAvailable());

    // At 49 ms only the two bytes of "hi" are there; the millisecond that completes 50 brings the
    // other four.
    link->send("com.example.a", {'l', 'a', 't', 'e'}, 50ms);
    Clock::advance(49ms);
    EXPECT_EQ(o.in->data.size(), 2u);
    Clock::advance(1ms);
    EXPECT_EQ(o.in->data, (Bytes{'h', 'i', 'l', 'a', 't', 'e'}));
}

TEST_F(AccessoryTest, FarEndRunsWorkInOrderOnTheClock) {
    std::vector<int> order;
    std::mutex m;
    auto note = [&](int v) {
        // The value is copied because the parameter ends when note returns, while the returned
        // closure runs later. The vector and the mutex are taken by reference and live until the
        // end of the test.
        return [&, v] {
            std::lock_guard<std::mutex> g(m);
            order.push_back(v);
        };
    };
    // Work runs by due time and, for equal times, in the order given: 0 at once, 1 and 2 at 10 ms,
    // 3 at 20 ms, although 3 was handed in first.
    link->run(note(3), 20ms);
    link->run(note(1), 10ms);
    link->run(note(2), 10ms);
    link->run(note(0));
    settle();
    EXPECT_EQ(order, (std::vector<int>{0}));
    Clock::advance(10ms);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    Clock::advance(10ms);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

    // Both calls only queue their change, so the link is still unattached right after them,
    // attached at 5 ms and gone again at 10 ms.
    link->attach(5ms);
    link->detach(10ms);
    EXPECT_FALSE(link->attached());
    Clock::advance(5ms);
    EXPECT_TRUE(link->attached());
    Clock::advance(5ms);
    EXPECT_FALSE(link->attached());
}

// A delegate that reads nothing keeps its bytes and is not called again
// until more arrive; one that reads part is called again for the rest.
TEST_F(AccessoryTest, BytesAvailableIsRepeatedOnlyAfterProgress) {
    link->attach();
    auto o = openSession();
    auto* in = o.session->inputStream().get();
    o.in->readChunk = 0;
    link->send("com.example.a", {1, 2, 3});
    settle();
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 1);
    settle();
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 1);
    link->send("com.example.a", {4});
    settle();
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 2);

    // Two events have been counted and four bytes wait. The arrival of 5 brings the third event,
    // which reads 1 and 2; the fourth reads 3 and 4, and the fifth reads 5. That makes five events
    // in all, with no further one once the stream is empty.
    o.in->readChunk = 2;
    link->send("com.example.a", {5});
    settle();
    EXPECT_EQ(o.in->data, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 5);
}

TEST_F(AccessoryTest, DetachMidSessionEndsTheStreamsButKeepsWhatArrived) {
    link->attach();
    auto o = openSession();
    auto* in = o.session->inputStream().get();
    auto* out = o.session->outputStream().get();
    // Reading nothing leaves the three bytes in the stream, so that they can be read by hand after
    // the detach.
    o.in->readChunk = 0;
    link->send("com.example.a", {7, 8, 9});
    link->send("com.example.a", {0xEE}, 100ms);  // due after the detach: dropped
    settle();

    link->detach();
    settle();
    EXPECT_EQ(in->streamStatus(), StreamStatus::AtEnd);
    EXPECT_EQ(out->streamStatus(), StreamStatus::AtEnd);
    EXPECT_EQ(o.in->count(in, StreamEvent::EndEncountered), 1);
    EXPECT_EQ(o.out->count(out, StreamEvent::EndEncountered), 1);
    EXPECT_FALSE(o.session->outputStream()->hasSpaceAvailable());
    EXPECT_EQ(write(o, "x"), -1);
    EXPECT_FALSE(link->sessionOpen("com.example.a"));
    EXPECT_EQ(farEnd->taken().back(), "close com.example.a");

    std::uint8_t buf[8];
    // The first read takes 7 and 8, the second finds only 9 although it asks for eight, and the
    // third answers 0. An ended stream thus hands out its remainder first, whereas a closed or
    // failed one answers -1.
    EXPECT_EQ(o.session->inputStream()->read(buf, 2), 2);
    EXPECT_EQ(o.session->inputStream()->read(buf, 8), 1);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(o.session->inputStream()->read(buf, 8), 0) << "at the end";

    // A new attach and session do not receive the old attach's late bytes.
    link->attach();
    auto again = openSession();
    // Goes well past the 100 ms at which the old send was due, so a late delivery would show up in
    // the new session.
    Clock::advance(200ms);
    EXPECT_TRUE(again.in->data.empty());
    EXPECT_EQ(again.in->count(again.session->inputStream().get(), StreamEvent::HasBytesAvailable), 0);
}

TEST_F(AccessoryTest, ClosedOrUnscheduledStreamsDeliverNothing) {
    link->attach();
    auto o = openSession();
    auto* in = o.session->inputStream().get();
    o.session->inputStream()->removeFromRunLoop(Dispatch::RunLoop::main());
    // The bytes wait in the open stream; without a run loop there is nowhere to deliver the event.
    link->send("com.example.a", {1});
    settle();
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 0);
    o.session->inputStream()->scheduleInRunLoop(Dispatch::RunLoop::main());
    settle();
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 1) << "waiting bytes are reported on scheduling";

    link->send("com.example.a", {2});
    // The stream closes before the main queue runs, so the second byte is never reported and the
    // count stays at one.
    o.session->inputStream()->close();
    settle();
    EXPECT_EQ(o.in->count(in, StreamEvent::HasBytesAvailable), 1);
    std::uint8_t b;
    EXPECT_EQ(o.session->inputStream()->read(&b, 1), -1);
    // With both streams closed the far end hears the close, although the session object is still
    // held.
    o.session->outputStream()->close();
    settle();
    EXPECT_EQ(farEnd->taken().back(), "close com.example.a");
}

TEST_F(AccessoryTest, LinkFaults) {
    link->attach();
    // While the opening is held the streams stay in Opening and writes are refused with -1.
    // Lifting the hold completes the opening without a second open call.
    link->setOpenHeld(true);
    auto o = openSession();
    auto in = o.session->inputStream();
    auto out = o.session->outputStream();
    EXPECT_EQ(out->streamStatus(), StreamStatus::Opening);
    EXPECT_EQ(o.out->count(out.get(), StreamEvent::OpenCompleted), 0);
    EXPECT_EQ(write(o, "x"), -1);
    link->setOpenHeld(false);
    settle();
    EXPECT_EQ(out->streamStatus(), StreamStatus::Open);
    EXPECT_EQ(o.out->count(out.get(), StreamEvent::OpenCompleted), 1);

    link->setMaxWriteChunk(3);
    // A short write is not an error: "abc" is taken and the caller has to offer "def" again, as
    // happens below.
    EXPECT_EQ(write(o, "abcdef"), 3);
    link->setMaxWriteChunk(0);

    link->setWritesStalled(true);
    EXPECT_FALSE(out->hasSpaceAvailable());
    // A stall answers 0, meaning try again after the next room event, unlike the -1 of a stream
    // that cannot be written.
    EXPECT_EQ(write(o, "def"), 0);
    settle();
    // The number of earlier room events is not fixed, so the test compares against this reading:
    // ending the stall must add exactly one.
    int spaceEvents = o.out->count(out.get(), StreamEvent::HasSpaceAvailable);
    link->setWritesStalled(false);
    settle();
    EXPECT_EQ(o.out->count(out.get(), StreamEvent::HasSpaceAvailable), spaceEvents + 1);
    EXPECT_TRUE(out->hasSpaceAvailable());
    EXPECT_EQ(write(o, "def"), 3);
    settle();
    auto log = farEnd->taken();
    // The stalled attempt left no entry between the two parts, so the far end got "abcdef" once
    // and in order.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"com.example.a:abc", "com.example.a:def"}));

    link->failStreams();
    settle();
    EXPECT_EQ(in->streamStatus(), StreamStatus::Error);
    EXPECT_EQ(o.in->count(in.get(), StreamEvent::ErrorOccurred), 1);
    std::uint8_t b;
    EXPECT_EQ(in->read(&b, 1), -1);
    EXPECT_EQ(write(o, "z"), -1);
    EXPECT_TRUE(link->attached()) << "a failed stream leaves the accessory attached";

    // The failure belongs to the old session's streams; a new session can be opened on the same
    // attach without reconnecting.
    auto fresh = openSession("com.example.b");
    link->endStreams();
    settle();
    EXPECT_EQ(fresh.session->inputStream()->streamStatus(), StreamStatus::AtEnd);
    EXPECT_EQ(fresh.in->count(fresh.session->inputStream().get(), StreamEvent::EndEncountered), 1);
}

TEST_F(AccessoryTest, ReleasingTheSessionClosesItAndDestroyingTheLinkDetaches) {
    link->attach();
    auto o = openSession();
    // No stream is closed by hand here: giving up the last reference to the session is enough for
    // the far end to hear the close.
    o.session.reset();
    settle();
    EXPECT_EQ(farEnd->taken().back(), "close com.example.a");
    EXPECT_FALSE(link->sessionOpen("com.example.a"));

    // Keeps the accessory object beyond its link, so that its state can still be asked after the
    // link is destroyed.
    auto a = link->accessory();
    link.reset();
    EXPECT_FALSE(a->connected());
    EXPECT_TRUE(EA::EAAccessoryManager::shared().connectedAccessories().empty());
}

TEST_F(AccessoryTest, StreamsServedOnAnotherThreadsRunLoop) {
    farEnd->echo = link;
    link->attach();
    auto session = EA::EASession::initWithAccessory(link->accessory(), "com.example.a");
    auto rec = std::make_shared<Recorder>();
    std::thread::id ioThread;
    bool done = false;
    std::mutex m;
    // Wraps the recorder in the test's mutex, since the recorder has none of its own and is filled
    // on one thread and read on another. It also notes which thread delivered the event.
    class OnThread : public EA::StreamDelegate {
    public:
        std::shared_ptr<Recorder> rec;
        std::mutex* m;
        std::thread::id* where;
        void stream(EA::Stream& s, StreamEvent e) override {
            std::lock_guard<std::mutex> g(*m);
            *where = std::this_thread::get_id();
            rec->stream(s, e);
        }
    };
    auto d = std::make_shared<OnThread>();
    d->rec = rec;
    d->m = &m;
    d->where = &ioThread;
    std::thread io([&] {
        // Has to be called on the new thread, because it answers the run loop of the calling
        // thread.
        auto& loop = Dispatch::RunLoop::current();
        session->inputStream()->setDelegate(d);
        session->inputStream()->scheduleInRunLoop(loop);
        session->inputStream()->open();
        // The output stream is opened but neither scheduled nor given a delegate: the main thread
        // writes to it directly and needs no events from it.
        session->outputStream()->open();
        // The predicate takes the same mutex as the delegate and releases it on return; the mutex
        // is not recursive, so holding it while the loop delivers an event would deadlock.
        loop.runUntil([&] {
            std::lock_guard<std::mutex> g(m);
            return rec->data.size() >= 5 || done;
        });
    });
    // Wait until both streams are open before writing.
    ASSERT_TRUE(Dispatch::runMainQueueUntil([&] { return link->sessionOpen("com.example.a"); }));
    std::string text = "hello";
    EXPECT_EQ(session->outputStream()->write(reinterpret_cast<const std::uint8_t*>(text.data()), 5), 5);
    // The thread ends once the five echoed bytes are in. The main queue is not served during the
    // join, so the input events have to come through the other thread's loop.
    io.join();
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(std::string(rec->data.begin(), rec->data.end()), "hello");
    EXPECT_TRUE(ioThread != std::this_thread::get_id());
}

}  // namespace
