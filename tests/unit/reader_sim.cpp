// The simulated reader on its own: requests written by hand reach it over a
// plain accessory session; its decoder, its tag field and its faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Simulator/Reader/ReaderSimulator.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr const char* kProtocol = "com.quorvel.rfid.protocol";

Bytes request(std::uint16_t id, std::uint16_t command, const std::string& source = "") {
    Bytes b{0x80, 0x01, std::uint8_t(id >> 8),      std::uint8_t(id),     0, 0, 0x53, 0x58, 0, 0, 0, 0, 0, 8,
            0,    1,    std::uint8_t(command >> 8), std::uint8_t(command)};
    if (!source.empty()) {
        const auto n = static_cast<std::uint8_t>(6 + source.size() + 1);
        for (std::uint8_t x : {0, 0, 0, int(n), 0, 251}) b.push_back(x);
        for (char c : source) b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(0);
    }
    b[9] = static_cast<std::uint8_t>(b.size());
    return b;
}

// Collects what the reader sends back.
class Collector : public EA::StreamDelegate {
public:
    void stream(EA::Stream& s, EA::StreamEvent e) override {
        if (e != EA::StreamEvent::HasBytesAvailable) return;
        std::uint8_t buf[4096];
        long n = static_cast<EA::InputStream&>(s).read(buf, sizeof buf);
        if (n > 0) {
            chunks.emplace_back(buf, buf + n);
            for (long i = 0; i < n; ++i) all.push_back(buf[i]);
        }
    }
    std::vector<Bytes> chunks;
    Bytes all;
};

// Tags of an inventory answer, by walking its AVPs (type 17 values).
std::vector<Bytes> idsIn(const Bytes& answer) {
    std::vector<Bytes> ids;
    for (std::size_t p = 10; p + 6 <= answer.size();) {
        const std::size_t len = (answer[p + 2] << 8) | answer[p + 3];
        const int type = (answer[p + 4] << 8) | answer[p + 5];
        if (len < 6 || p + len > answer.size()) break;
        if (type == 17) ids.emplace_back(answer.begin() + p + 6, answer.begin() + p + len);
        p += len;
    }
    return ids;
}

class ReaderSim : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
        reader = sim::ReaderSimulator::create();
        reader->attach();
        settle();
        open();
    }
    void TearDown() override {
        session.reset();
        reader.reset();
        settle();
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    void open() {
        session = EA::EASession::initWithAccessory(reader->link()->accessory(), kProtocol);
        ASSERT_TRUE(session);
        for (EA::Stream* s : {static_cast<EA::Stream*>(session->inputStream().get()),
                              static_cast<EA::Stream*>(session->outputStream().get())}) {
            s->setDelegate(in);
            s->scheduleInRunLoop(Dispatch::RunLoop::main());
            s->open();
        }
        settle();
    }
    void send(const Bytes& b) {
        ASSERT_EQ(session->outputStream()->write(b.data(), b.size()), static_cast<long>(b.size()));
        settle();
    }
    static void settle() { Clock::advance(0ms); }

    std::shared_ptr<sim::ReaderSimulator> reader;
    std::shared_ptr<EA::EASession> session;
    std::shared_ptr<Collector> in = std::make_shared<Collector>();
};

}  // namespace

TEST_F(ReaderSim, IdentityAndFirmwareAnswer) {
    auto acc = reader->link()->accessory();
    EXPECT_EQ(acc->serialNumber(), "QRF-0001");
    EXPECT_EQ(acc->protocolStrings(), std::vector<std::string>{kProtocol});
    send(request(0x0102, 124));
    const std::string text = "qRF mini FW 2.1.0";
    Bytes expected{0x00, 0x01, 0x01, 0x02, 0, 0,   0x53, 0x58, 0, std::uint8_t(10 + 8 + 6 + text.size() + 1), 0, 0,
                   0,    8,    0,    1,    0, 124, 0,    0,    0, std::uint8_t(6 + text.size() + 1),          0, 92};
    for (char c : text) expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
    EXPECT_EQ(in->all, expected);
    EXPECT_EQ(reader->firmwareRequests(), 1u);
}

TEST_F(ReaderSim, DecoderCutsTheStreamAndSkipsWhatIsNoRequest) {
    Bytes stream = {0xFF, 0x80, 0x02};  // noise
    for (auto b : request(1, 19, "Source_0")) stream.push_back(b);
    for (auto b : request(2, 124)) stream.push_back(b);
    // Whole stream in three uneven writes.
    send(Bytes(stream.begin(), stream.begin() + 5));
    send(Bytes(stream.begin() + 5, stream.begin() + 30));
    send(Bytes(stream.begin() + 30, stream.end()));
    auto log = reader->requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, 19);
    EXPECT_EQ(log[0].logicalSource(), "Source_0");
    EXPECT_TRUE(log[0].wellFormed);
    EXPECT_FALSE(log[0].asksRssi());
    EXPECT_EQ(log[1].command, 124);
    EXPECT_EQ(log[1].messageId, 2);
    EXPECT_EQ(reader->malformedRequests(), 3u);

    // A request whose AVPs do not tile it is logged but not answered.
    Bytes broken = request(3, 124);
    broken[13] = 9;  // command AVP length past the packet
    in->all.clear();
    send(broken);
    ASSERT_EQ(reader->requestLog().size(), 3u);
    EXPECT_FALSE(reader->requestLog().back().wellFormed);
    EXPECT_TRUE(in->all.empty());
}

TEST_F(ReaderSim, TagFieldEntersLeavesAndRepeats) {
    EXPECT_FALSE(reader->tagsEnter({"E2003"})) << "odd digits";
    EXPECT_FALSE(reader->tagsEnter({"E2", "ZZ"})) << "not hex; nothing enters";
    EXPECT_TRUE(reader->field().empty());
    EXPECT_TRUE(reader->tagsEnter({"e20034", "AABB", "e20034"}));
    EXPECT_TRUE(reader->tagsEnter({"0102"}, 100ms));
    EXPECT_EQ(reader->field(), (std::vector<std::string>{"E20034", "AABB", "E20034"}));
    send(request(1, 19, "Source_0"));
    EXPECT_EQ(idsIn(in->all), (std::vector<Bytes>{{0xE2, 0x00, 0x34}, {0xAA, 0xBB}, {0xE2, 0x00, 0x34}}));
    Clock::advance(100ms);
    EXPECT_EQ(reader->field().size(), 4u);
    EXPECT_TRUE(reader->tagsLeave({"E20034"}));
    EXPECT_EQ(reader->field(), (std::vector<std::string>{"AABB", "0102"}));

    // A failure-status round: the status, no tags, then normal rounds again.
    reader->failRounds(1, 9);
    in->all.clear();
    send(request(2, 19, "Source_0"));
    EXPECT_TRUE(idsIn(in->all).empty());
    EXPECT_EQ(in->all.size(), 26u);
    EXPECT_EQ(in->all.back(), 9);
    in->all.clear();
    send(request(3, 19, "Source_0"));
    EXPECT_EQ(idsIn(in->all).size(), 2u);
}

TEST_F(ReaderSim, SilenceMergingAndDroppingTheLink) {
    reader->silent(2);
    send(request(1, 124));
    send(request(2, 124));
    EXPECT_TRUE(in->chunks.empty());
    send(request(3, 124));
    ASSERT_EQ(in->chunks.size(), 1u);
    EXPECT_EQ(reader->firmwareRequests(), 3u);

    // A merged answer goes out with the next one, in one piece.
    in->chunks.clear();
    reader->injectFault(124, {sim::ReaderFault::Merged});
    send(request(4, 124));
    EXPECT_TRUE(in->chunks.empty());
    send(request(5, 19, "Source_0"));
    ASSERT_EQ(in->chunks.size(), 1u);
    EXPECT_EQ(in->chunks[0][3], 4);
    EXPECT_EQ(in->chunks[0][(in->chunks[0][8] << 8 | in->chunks[0][9]) + 3], 5);

    // Faults for one command leave the other alone; a kept fault stays.
    in->chunks.clear();
    reader->injectFault(19, {sim::ReaderFault::Missing}, -1);
    send(request(6, 124));
    send(request(7, 19, "Source_0"));
    send(request(8, 19, "Source_0"));
    EXPECT_EQ(in->chunks.size(), 1u);
    reader->clearFaults();

    reader->injectFault(std::nullopt, {sim::ReaderFault::DropLink, 50ms});
    send(request(9, 19, "Source_0"));
    EXPECT_TRUE(reader->attached());
    Clock::advance(50ms);
    EXPECT_FALSE(reader->attached());
    reader->attach(20ms);
    Clock::advance(20ms);
    EXPECT_TRUE(reader->attached());
}
