// Accessory streams used from several threads at once, as the sled library
// and the simulated devices use them: an I/O thread serving the streams on
// its run loop, writers on other threads, a far end that answers each write
// and pushes bytes of its own meanwhile, and an accessory that leaves while
// all of this runs. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using EA::StreamEvent;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr const char* kProtocol = "com.example.stress";

// Messages are 4 bytes: sender, sequence (2 bytes), marker. The far end
// answers each written message with the same bytes, marker 'R'.
class EchoFarEnd : public EA::AccessoryFarEnd {
public:
    // Weak, so the far end does not keep alive the link that was created with it. It can only be
    // set after create(), which needs the far end first.
    std::weak_ptr<EA::AccessoryLink> link;
    // Guards seen and partial. The tests take it too before they compare what arrived.
    std::mutex m;
    std::map<int, std::vector<int>> seen;  // sender -> sequences in arrival order
    Bytes partial;
    // Input may end inside a message, so only complete groups of four are answered and the rest
    // waits in partial. With 10 bytes held, whole is 8: two messages are answered and 2 bytes
    // stay.
    void received(const std::string& protocol, std::span<const std::uint8_t> bytes) override {
        std::lock_guard<std::mutex> g(m);
        partial.insert(partial.end(), bytes.begin(), bytes.end());
        std::size_t whole = partial.size() / 4 * 4;
        for (std::size_t i = 0; i < whole; i += 4) {
            seen[partial[i]].push_back(partial[i + 1] << 8 | partial[i + 2]);
            // Sent with m still held, so replies leave in the order recorded in seen. The mutex is
            // not recursive, so send must not call back into received on this thread.
            if (auto l = link.lock()) l->send(protocol, {partial[i], partial[i + 1], partial[i + 2], 'R'});
        }
        partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(whole));
    }
};

// Reads on the I/O thread and sorts the 4-byte messages by sender.
class Reader : public EA::StreamDelegate {
public:
    std::mutex m;
    Bytes held;
    std::map<int, std::vector<int>> replies;  // sender -> sequences
    std::vector<int> pushed;                  // far end's own messages
    std::atomic<int> ends{0};
    // Lets a waiting thread poll progress without taking m. The containers themselves still need
    // the lock.
    std::atomic<std::size_t> messages{0};
    void stream(EA::Stream& s, StreamEvent e) override {
        // Counted before the filter below, which returns for every event other than available
        // bytes.
        if (e == StreamEvent::EndEncountered) ++ends;
        if (e != StreamEvent::HasBytesAvailable) return;
        auto& in = static_cast<EA::InputStream&>(s);
        std::uint8_t buf[37];  // odd size: messages split across reads
        long n;
        std::lock_guard<std::mutex> g(m);
        while ((n = in.read(buf, sizeof buf)) > 0) held.insert(held.end(), buf, buf + n);
        // A full 37-byte read holds nine messages and one byte of a tenth. That byte stays in held
        // until the next event completes it.
        std::size_t whole = held.size() / 4 * 4;
        for (std::size_t i = 0; i < whole; i += 4) {
            int seq = held[i + 1] << 8 | held[i + 2];
            if (held[i + 3] == 'R') {
                replies[held[i]].push_back(seq);
            } else {
                pushed.push_back(seq);
            }
            // Raised only after the message is stored, so a count that reaches the expected total
            // means every sequence is already in its container.
            ++messages;
        }
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(whole));
    }
};

class AccessoryStreams : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        // Turns a guard report into a test failure.
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
    }
    void TearDown() override {
        // Drops work still queued, so that it cannot run during the next test.
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
};

// Serves the input stream of `session` on a thread of its own until `done`.
std::thread ioThread(std::shared_ptr<EA::EASession> session, std::shared_ptr<Reader> reader, std::atomic<bool>& ready,
                     std::atomic<bool>& done) {
    // The session and reader are shared with the thread, but ready and done are references: the
    // caller must keep both alive until it has joined.
    return std::thread([session, reader, &ready, &done] {
        // Taken inside the thread, so the streams are served by this thread's loop and not the
        // caller's.
        auto& loop = Dispatch::RunLoop::current();
        // The delegate and the scheduling come before open(), so events raised by opening already
        // have a receiver.
        session->inputStream()->setDelegate(reader);
        session->inputStream()->scheduleInRunLoop(loop);
        session->outputStream()->scheduleInRunLoop(loop);
        session->inputStream()->open();
        session->outputStream()->open();
        ready = true;
        // The time limit ends the thread even if done is never set.
        loop.runUntil([&] { return done.load(); }, 30s);
        session->inputStream()->removeFromRunLoop(loop);
        session->outputStream()->removeFromRunLoop(loop);
    });
}

// The sequence goes high byte first, as both readers decode it: 299 becomes 1, 43. Returns what
// write() gives, which is 4 when the whole message was taken.
long writeMessage(EA::OutputStream& out, int sender, int seq, std::uint8_t marker) {
    std::uint8_t msg[4] = {std::uint8_t(sender), std::uint8_t(seq >> 8), std::uint8_t(seq), marker};
    return out.write(msg, 4);
}

TEST_F(AccessoryStreams, WritersReaderAndFarEndAtOnce) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 300;
    constexpr int kPushed = 300;
    auto far = std::make_shared<EchoFarEnd>();
    auto link = EA::AccessoryLink::create({"Stress", "Maker", "M", "S-1", "1.0", "1.0", {kProtocol}}, far);
    far->link = link;
    link->attach();
    auto session = EA::EASession::initWithAccessory(link->accessory(), kProtocol);
    ASSERT_TRUE(session);
    auto reader = std::make_shared<Reader>();
    std::atomic<bool> ready{false}, done{false};
    auto io = ioThread(session, reader, ready, done);
    while (!ready) std::this_thread::yield();

    std::vector<std::thread> threads;
    // Writers are numbered from 1 because sender 0 marks the far end's own messages.
    for (int w = 1; w <= kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                // Each write is taken whole, so messages never interleave.
                while (!session->outputStream()->hasSpaceAvailable()) std::this_thread::yield();
                // A failure here leaves only this lambda. The other threads carry on, and the
                // total below is then not reached.
                ASSERT_EQ(writeMessage(*session->outputStream(), w, i, 'W'), 4);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kPushed; ++i) link->send(kProtocol, {0, std::uint8_t(i >> 8), std::uint8_t(i), 'P'});
    });
    for (auto& t : threads) t.join();

    // One reply per written message plus the pushes: 4 * 300 + 300 = 1500.
    const std::size_t total = kWriters * kPerWriter + kPushed;
    bool all = Dispatch::RunLoop::current().runUntil([&] { return reader->messages.load() >= total; }, 20s);
    // Stopping and joining come before the assertion, since returning with a joinable std::thread
    // would terminate the program.
    done = true;
    io.join();
    ASSERT_TRUE(all) << reader->messages.load() << " of " << total;

    std::vector<int> inOrder(kPerWriter);
    for (int i = 0; i < kPerWriter; ++i) inOrder[i] = i;
    std::lock_guard<std::mutex> g1(far->m);
    std::lock_guard<std::mutex> g2(reader->m);
    for (int w = 1; w <= kWriters; ++w) {
        // Order is checked per sender only, as senders may interleave freely. Equality also
        // catches lost and repeated messages.
        EXPECT_EQ(far->seen[w], inOrder) << "writer " << w << " as the far end saw it";
        EXPECT_EQ(reader->replies[w], inOrder) << "writer " << w << "'s replies";
    }
    std::vector<int> pushedInOrder(kPushed);
    for (int i = 0; i < kPushed; ++i) pushedInOrder[i] = i;
    EXPECT_EQ(reader->pushed, pushedInOrder);
}

TEST_F(AccessoryStreams, DetachWhileWritingAndReading) {
    for (int round = 0; round < 20; ++round) {
        auto far = std::make_shared<EchoFarEnd>();
        auto link = EA::AccessoryLink::create({"Stress", "Maker", "M", "S-1", "1.0", "1.0", {kProtocol}}, far);
        far->link = link;
        link->attach();
        auto session = EA::EASession::initWithAccessory(link->accessory(), kProtocol);
        ASSERT_TRUE(session);
        auto reader = std::make_shared<Reader>();
        std::atomic<bool> ready{false}, done{false};
        auto io = ioThread(session, reader, ready, done);
        while (!ready) std::this_thread::yield();

        std::atomic<bool> failed{false};
        std::thread writer([&] {
            // Only a negative result stops the writer. Short writes are tolerated, because this
            // test does not check message contents.
            for (int i = 0; i < 2000 && !failed; ++i)
                if (writeMessage(*session->outputStream(), 1, i, 'W') < 0) failed = true;
        });
        std::thread pusher([&] {
            for (int i = 0; i < 500; ++i) link->send(kProtocol, {0, 0, std::uint8_t(i), 'P'});
        });
        // The delay cycles through 0, 100, 200, 300 and 400 microseconds, so the detach lands at
        // different points of the traffic.
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 5)));
        link->detach();
        writer.join();
        pusher.join();
        // The end event is delivered by the I/O thread's loop, so it must be awaited before done
        // stops that loop.
        bool ended = Dispatch::RunLoop::current().runUntil([&] { return reader->ends.load() == 1; }, 10s);
        done = true;
        io.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(session->inputStream()->streamStatus(), EA::StreamStatus::AtEnd);
        std::uint8_t b[4];
        EXPECT_EQ(writeMessage(*session->outputStream(), 1, 0, 'W'), -1);
        // Reading after the end may still give leftover bytes or zero, but not an error, whereas
        // writing must fail.
        EXPECT_GE(session->inputStream()->read(b, 4), 0);
        Clock::advance(0ms);  // let the far end finish before it goes
    }
}

}  // namespace
