// The simulated sled, driven as a host would drive it: the test opens the
// sled's accessory sessions, writes command packets it builds itself from
// the packet format (00, length, code, 01, message id, data) and reads the
// sled's packets back (00, length, code, 02, message id, payload). On the
// virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Simulator/Sled/SledSimulator.h"

using namespace std::chrono_literals;
using Dispatch::Clock;
using sim::FaultPlan;
using sim::ReplyFault;
using sim::SledConfig;
using sim::SledSimulator;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Channel 0 of the sled is the first protocol and channel 1 the second. Tests give the channel
// number to the simulator and the protocol string to the host side.
const std::string kBar = "com.tavrix.varda.pro.bar";
const std::string kMsr = "com.tavrix.varda.pro.msr";

// The length field counts the data only, not the six header bytes. command(0x01, 0x10, {0x05})
// gives 00 00 01 01 01 10 05.
Bytes command(std::uint8_t code, std::uint8_t id, Bytes data = {}) {
    Bytes p{0x00, std::uint8_t(data.size() >> 8), std::uint8_t(data.size()), code, 0x01, id};
    for (std::uint8_t b : data) p.push_back(b);
    return p;
}

// One packet from the sled, split into its fields. Replies and events share this form, but only
// replies begin with two status bytes, so event tests read the payload directly.
struct Packet {
    std::uint8_t code;
    std::uint8_t direction;
    std::uint8_t id;
    Bytes payload;
    // Replies: status, second status, data.
    std::uint8_t status() const { return payload.at(0); }
    std::uint8_t status2() const { return payload.at(1); }
    // Needs a payload of at least two bytes. The test of the truncated reply compares the payload
    // itself for that reason.
    Bytes data() const { return Bytes(payload.begin() + 2, payload.end()); }
    std::string text() const {
        auto d = data();
        return std::string(d.begin(), d.end());
    }
};

// The host side: both sessions on the main run loop; every read is kept as
// it came, so tests can see how the sled cut its bytes.
class Host : public EA::StreamDelegate {
public:
    // Input and output streams share this delegate, so the event kind is checked before the cast
    // to an input stream. One event leads to one read of at most 4096 bytes, and its result is
    // stored as a separate entry. A large packet thus spans several entries: the 65541 bytes of
    // the longest barcode need at least 17.
    void stream(EA::Stream& s, EA::StreamEvent e) override {
        if (e != EA::StreamEvent::HasBytesAvailable) return;
        std::uint8_t buf[4096];
        long n = static_cast<EA::InputStream&>(s).read(buf, sizeof buf);
        if (n > 0) reads[s.protocolString()].push_back(Bytes(buf, buf + n));
    }
    // Joins the reads of one protocol, which hides how they were cut. The lookup uses find, so
    // asking for a protocol that received nothing gives an empty result and adds no entry.
    Bytes all(const std::string& protocol) const {
        Bytes out;
        auto it = reads.find(protocol);
        if (it != reads.end())
            for (auto& r : it->second) out.insert(out.end(), r.begin(), r.end());
        return out;
    }
    // Parses the whole received stream anew on each call, so clearing reads also starts the packet
    // count again at zero. The direction byte isn't checked here; tests look at it themselves.
    std::vector<Packet> packets(const std::string& protocol) const {
        Bytes b = all(protocol);
        std::vector<Packet> out;
        std::size_t pos = 0;
        while (b.size() - pos >= 6) {
            std::size_t n = (b[pos + 1] << 8) | b[pos + 2];
            // An incomplete packet at the end is left out and shows up in a later call, once its
            // remaining bytes have arrived.
            if (b.size() - pos < n + 6) break;
            out.push_back({b[pos + 3], b[pos + 4], b[pos + 5], Bytes(b.begin() + pos + 6, b.begin() + pos + 6 + n)});
            pos += n + 6;
        }
        return out;
    }
    // Keyed by protocol string, with one entry per read in order of arrival.
    std::map<std::string, std::vector<Bytes>> reads;
    // Holds the sessions for as long as the host exists, so resetting the host also lets go of its
    // hold on them.
    std::map<std::string, std::shared_ptr<EA::EASession>> sessions;
};

// Gives each test a virtual clock and a fresh sled and host. Nothing moves until a test advances
// the clock, which lets it check the millisecond before an event as well as the event itself.
class SledSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is switched before a sled exists, so its delays are counted in virtual time. A
        // guard report during the test counts as a failure.
        Clock::useVirtual();
        Dispatch::setGuardHandler([](const char* what) { ADD_FAILURE() << "guard: " << what; });
        Dispatch::drainMainQueue();
    }
    void TearDown() override {
        // The host goes before the sled, then the clock runs what is due now, and whatever is left
        // is discarded so it can't reach the next test. The guard handler is removed last, so
        // reports during the teardown still count as failures.
        host.reset();
        sled.reset();
        Clock::advance(0ms);
        Dispatch::discardPending();
        Dispatch::setGuardHandler(nullptr);
    }
    // Attaches a sled and opens a session for each protocol it offers. A config without the second
    // protocol leaves the host without that session, and a write to it would then throw from
    // sessions.at().
    void start(SledConfig config = {}) {
        sled = SledSimulator::create(std::move(config));
        sled->attach();
        host = std::make_shared<Host>();
        auto accessory = sled->link()->accessory();
        for (const auto& p : accessory->protocolStrings()) {
            auto s = EA::EASession::initWithAccessory(accessory, p);
            ASSERT_TRUE(s);
            for (EA::Stream* st : {static_cast<EA::Stream*>(s->inputStream().get()),
                                   static_cast<EA::Stream*>(s->outputStream().get())}) {
                st->setDelegate(host);
                st->scheduleInRunLoop(Dispatch::RunLoop::main());
                st->open();
            }
            host->sessions[p] = s;
        }
        settle();
    }
    // Advancing by zero runs the work that is already due without letting time pass, so delayed
    // replies and events stay pending.
    static void settle() { Clock::advance(0ms); }
    // Requires the stream to take all the bytes in one call; a partial write fails the test
    // instead of leaving half a command behind.
    void write(const std::string& protocol, const Bytes& bytes) {
        auto& out = *host->sessions.at(protocol)->outputStream();
        ASSERT_EQ(out.write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    // Sends one command and answers the sled's reply (the last packet).
    Packet exchange(const std::string& protocol, std::uint8_t code, Bytes data = {}) {
        // The packet count before and after must differ by exactly one. Replies that are held
        // back, dropped, or cut over time don't fit this, so those tests call write and advance
        // the clock themselves.
        std::size_t before = host->packets(protocol).size();
        write(protocol, command(code, nextId++, std::move(data)));
        settle();
        auto packets = host->packets(protocol);
        EXPECT_EQ(packets.size(), before + 1) << "one reply to code " << int(code);
        return packets.empty() ? Packet{} : packets.back();
    }

    std::shared_ptr<SledSimulator> sled;
    std::shared_ptr<Host> host;
    // Goes up with each exchange, so the first command of a test carries id 0x10. Commands built
    // by hand use small ids such as 1 to 6.
    std::uint8_t nextId = 0x10;
};

TEST_F(SledSimulatorTest, DefaultSledAsAnAccessory) {
    start();
    auto a = sled->link()->accessory();
    EXPECT_EQ(a->name(), "VardaPro7");
    EXPECT_EQ(a->modelNumber(), "OBCMR6");
    EXPECT_EQ(a->firmwareRevision(), "5.60");
    EXPECT_EQ(a->serialNumber(), "SLD-0001");
    EXPECT_EQ(a->protocolStrings(), (std::vector<std::string>{kBar, kMsr}));
}

// Checks that the reply repeats the message id and joins the identity fields with bars. Replacing
// the fields by a list of three gives a reply with three, not one filled up to five.
TEST_F(SledSimulatorTest, IdentityQueryAnswersBarSeparatedFields) {
    start();
    auto r = exchange(kBar, 0x01, {0x05});
    EXPECT_EQ(r.code, 0x01);
    EXPECT_EQ(r.direction, 0x02);
    EXPECT_EQ(r.id, 0x10) << "the message id comes back";
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(r.text(), "SLD-0001|Tavrix|VardaPro7|OBCMR6|5.60");

    sled->setIdentityFields(std::vector<std::string>{"SLD-0001", "x", "VardaPro7"});
    EXPECT_EQ(exchange(kBar, 0x01, {0x05}).text(), "SLD-0001|x|VardaPro7");
}

TEST_F(SledSimulatorTest, FeatureRulesOfTheModelString) {
    // Worked examples: CM and PM give stripe feature 7; XB and RF give no
    // stripe reader and the Opticon engine; revisions 2.43 and 1.5.22.7.
    EXPECT_EQ(sim::stripeFeature("CMPM"), 7);
    // The model string is read as pairs: XBRF is XB and RF, OBCMR6 is OB, CM and R6.
    EXPECT_EQ(sim::stripeFeature("XBRF"), 0);
    EXPECT_EQ(sim::engineFeature("XBRF"), 1);
    EXPECT_EQ(sim::stripeFeature("BM"), 1);
    EXPECT_EQ(sim::engineFeature("OBCMR6"), 1);
    // Only the bit of value 4 is tested, as the other bits of the stripe feature don't tell about
    // encryption.
    EXPECT_EQ(sim::stripeFeature("OBCMR6") & 4, 4) << "encrypted head";
    EXPECT_EQ(sim::firmwareNumber("2.43"), 2043);
    EXPECT_EQ(sim::firmwareNumber("1.5.22.7"), 5022);
    EXPECT_EQ(sim::firmwareNumber("5.60"), 5060);
    // The letters BC do occur in OBCMR6, but across the border between OB and CM, so they aren't a
    // code.
    EXPECT_FALSE(sim::modelHasCode("OBCMR6", "BC")) << "pairs start at even positions";
    EXPECT_FALSE(sim::modelHasCode("AAAAAAAAAAAAAAAAAAAARF", "RF")) << "only ten codes count";
}

// Plays the connect sequence the sled expects and checks every command is
// answered with success, then that the log holds exactly that sequence.
void playConnect(const SledConfig& config, bool oneChannel, std::function<Packet(int, std::uint8_t, Bytes)> exchange) {
    // The commands come from the simulator's own expectation for this config and are sent in that
    // order, since the log is later compared position by position.
    auto expected = sim::expectedConnectCommands(config);
    for (const auto& c : expected) {
        Bytes data = c.data;
        // For the clock command only the first byte, 0x03, is fixed. The rest is a date and time
        // that the host chooses, so a full seven-byte example is sent.
        if (c.dataIsPrefix) data = {0x03, 24, 5, 17, 12, 30, 0};
        // With one channel, a channel 1 command travels on channel 0 with 0xE0 added to its code:
        // 0x04 goes out as 0xE4. The reply must carry the raised code too.
        std::uint8_t code = (c.channel == 1 && oneChannel) ? std::uint8_t(c.code + 0xE0) : c.code;
        Packet r = exchange(oneChannel ? 0 : c.channel, code, data);
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.status(), 0) << "command " << int(c.code);
    }
}

// Fixes the expected sequence by hand first, then sends the same commands literally, so a mistake
// in the expectation can't confirm itself.
TEST_F(SledSimulatorTest, ConnectSequenceOfTheDefaultSled) {
    start();
    auto expected = sim::expectedConnectCommands({});
    // Opticon engine, stripe reader with encrypted head, two channels, 5.60.
    std::vector<std::pair<int, int>> codes;
    for (auto& c : expected) codes.emplace_back(c.channel, c.code);
    EXPECT_EQ(codes,
              (std::vector<std::pair<int, int>>{{1, 0x04}, {1, 0x00}, {0, 0x21}, {0, 0x15}, {0, 0x18}, {0, 0x23}}));
    EXPECT_EQ(expected[0].data, (Bytes{0x00, 0x02})) << "firmware 2043 or later asks mode 2";
    EXPECT_EQ(expected[4].data, (Bytes{0x01, 0x00, 0x1E})) << "30 minutes on firmware above 2063";

    auto card = exchange(kMsr, 0x04, {0x00, 0x02});
    EXPECT_EQ(card.data(), (Bytes{0x02})) << "the mode comes back";
    EXPECT_EQ(exchange(kMsr, 0x00).status(), 0);
    // Head firmware query: head packet 01 00 00 00; the reply is a head
    // packet whose payload bytes 16 and 17 give the version.
    auto head = exchange(kBar, 0x21, {0x01, 0x00, 0x00, 0x00}).data();
    ASSERT_GE(head.size(), 4u + 18u);
    EXPECT_EQ(head[0], 0x01);
    EXPECT_EQ(head[1], 0x00);
    std::size_t len = (head[2] << 8) | head[3];
    ASSERT_EQ(head.size(), len + 4);
    EXPECT_EQ(head[4 + 16] * 100 + head[4 + 17], 2015);
    EXPECT_FALSE(exchange(kBar, 0x15, {0x00, 0x01}).data().empty()) << "type mode reply is not empty";
    EXPECT_EQ(exchange(kBar, 0x18, {0x01, 0x00, 0x1E}).status(), 0);
    EXPECT_EQ(exchange(kBar, 0x23).status(), 0);

    // The log must match the expectation in number, order and data. An extra exchange anywhere
    // above this line would break the comparison.
    auto log = sled->commandLog();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].channel, expected[i].channel) << i;
        EXPECT_EQ(log[i].code, expected[i].code) << i;
        EXPECT_EQ(log[i].data, expected[i].data) << i;
    }
    EXPECT_EQ(sled->typeMode(), 1);
}

TEST_F(SledSimulatorTest, ConnectSequenceOfOtherModelsAndFirmware) {
    struct Case {
        const char* model;
        const char* firmware;
        std::vector<std::string> protocols;
        bool firmwareOnAccessory;
        std::vector<std::pair<int, int>> codes;
    };
    // Code 0x01 serves two purposes, told apart by its data. In the second case the first 0x01
    // asks for the identity and the later one sets the clock. Head query 0x21 appears in none of
    // these cases, as none of the models has an encrypted head.
    std::vector<Case> cases = {
        // One channel, no stripe reader, old firmware: auto-off read, short power command.
        {"XBRF", "2.43", {kBar}, true, {{0, 0x15}, {0, 0x3A}, {0, 0x18}, {0, 0x23}}},
        // Code engine, clock set for "EV", stripe without encrypted head, identity asked.
        {"CBEV", "4.10", {kBar, kMsr}, false, {{0, 0x01}, {1, 0x04}, {1, 0x00}, {0, 0x15}, {0, 0x01}, {0, 0x18}}},
        // Firmware updater protocol: one channel, identity always asked.
        {"OBPM",
         "1.2.10.3",
         {kBar, kMsr, "com.apple.accessory.updater.app"},
         true,
         {{0, 0x01}, {1, 0x04}, {1, 0x00}, {0, 0x15}, {0, 0x3A}, {0, 0x18}, {0, 0x23}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        SledConfig config;
        config.modelNumber = c.model;
        config.firmwareRevision = c.firmware;
        config.protocolStrings = c.protocols;
        config.firmwareOnAccessory = c.firmwareOnAccessory;
        // Checked twice: against the codes written in the table, and then against what a sled with
        // this config logs.
        auto expected = sim::expectedConnectCommands(config);
        std::vector<std::pair<int, int>> codes;
        for (auto& e : expected) codes.emplace_back(e.channel, e.code);
        EXPECT_EQ(codes, c.codes);

        start(config);
        // The protocol list alone doesn't decide this. The updater case lists the second protocol
        // too, yet still runs on one channel.
        bool one = sim::singleChannel(config);
        playConnect(config, one, [&](int channel, std::uint8_t code, Bytes data) {
            return exchange(channel == 1 ? kMsr : kBar, code, std::move(data));
        });
        auto log = sled->commandLog();
        EXPECT_EQ(log.size(), expected.size());
        // The log stores the channel and the plain code even when the command arrived with a
        // raised one, so the same expectation serves one and two channels.
        EXPECT_EQ(sim::connectSequenceMismatch(log, expected), std::nullopt);
        for (const auto& cmd : log) {
            // The wire code keeps what was really received. 0x04 on channel 1 is logged with wire
            // code 0xE4.
            if (one && cmd.channel == 1) {
                EXPECT_EQ(cmd.wireCode, cmd.code + 0xE0);
            }
        }
        if (config.modelNumber == std::string("XBRF")) {
            // Sent after the log was copied, so this extra query doesn't disturb the comparison
            // above. 0x1C20 is 28 * 256 + 32 = 7200.
            auto off = exchange(kBar, 0x3A, {0x01, 0x04}).data();
            EXPECT_EQ(off, (Bytes{0x00, 0x00, 0x1C, 0x20})) << "7200 s, big-endian";
        }
        // The accessory reports an empty revision here, so the identity reply is where the host
        // can learn it. That is why this sequence starts with the query.
        if (!c.firmwareOnAccessory) {
            EXPECT_EQ(sled->link()->accessory()->firmwareRevision(), "");
            EXPECT_EQ(exchange(kBar, 0x01, {0x05}).text(), "SLD-0001|Tavrix|VardaPro7|CBEV|4.10");
        }
        // Both objects are released and the due work is run before the next case starts its own
        // sled, so the cases don't share sessions or logs.
        host.reset();
        sled.reset();
        settle();
    }
}

TEST_F(SledSimulatorTest, ConnectSequenceMismatchNamesTheDifference) {
    // The second entry is marked as a prefix, so only the byte 0x03 has to agree. The first entry
    // must match in full.
    std::vector<sim::ExpectedCommand> expected{{0, 0x15, {0x00, 0x01}, false}, {0, 0x01, {0x03}, true}};
    std::vector<sim::SledCommand> log{{0, 0x15, 0x15, 1, {0x00, 0x01}}, {0, 0x01, 0x01, 2, {0x03, 24, 1, 1, 0, 0, 0}}};
    EXPECT_EQ(sim::connectSequenceMismatch(log, expected), std::nullopt) << "the clock data is a prefix match";
    log.push_back({0, 0x03, 0x03, 3, {}});
    EXPECT_EQ(sim::connectSequenceMismatch(log, expected), std::nullopt) << "later commands do not count";
    // Same code but different data: without the prefix mark, that alone is a mismatch.
    log[0].data = {0x00, 0x02};
    EXPECT_TRUE(sim::connectSequenceMismatch(log, expected));
    // The log is cut to one entry and its data put right again, so the absent second command is
    // the only difference left to report.
    log.resize(1);
    log[0].data = {0x00, 0x01};
    auto why = sim::connectSequenceMismatch(log, expected);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("missing"), std::string::npos);
}

// The raised code is undone on arrival: 0xE4 - 0xE0 = 0x04 on channel 1. The mode sent here is 0,
// and the reply repeats it just as it repeats mode 2 in the connect test.
TEST_F(SledSimulatorTest, OneChannelSledCarriesChannelOneWithRaisedCodes) {
    SledConfig config;
    config.protocolStrings = {kBar};
    start(config);
    auto r = exchange(kBar, 0xE4, {0x00, 0x00});
    EXPECT_EQ(r.code, 0xE4) << "the reply carries the raised code";
    EXPECT_EQ(r.data(), (Bytes{0x00}));
    auto log = sled->commandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].channel, 1);
    EXPECT_EQ(log[0].code, 0x04);
    EXPECT_EQ(log[0].wireCode, 0xE4);
}

TEST_F(SledSimulatorTest, BarcodeCommandsChangeTheEngine) {
    start();
    // Some settings can be seen only in the reply, others through the sled's getters, so both are
    // checked.
    EXPECT_EQ(exchange(kBar, 0x0B, {0x00, 0x00}).data(), (Bytes{0x00})) << "beep off echoes the flag";
    EXPECT_EQ(exchange(kBar, 0x09, {0x00, 0x01}).status(), 0);
    EXPECT_EQ(sled->scanMode(), 1);
    EXPECT_EQ(exchange(kBar, 0x03).status(), 0);
    EXPECT_TRUE(sled->scanning());
    EXPECT_EQ(exchange(kBar, 0x04).status(), 0);
    EXPECT_FALSE(sled->scanning());
    EXPECT_EQ(exchange(kBar, 0x01, {0x04}).data().size(), 6u) << "clock: 6 bytes";
    // The two errors differ: status 4 is for a code the sled doesn't know, status 3 for a known
    // code whose data is too short.
    EXPECT_EQ(exchange(kBar, 0x77).status(), 4) << "unknown command";
    EXPECT_EQ(exchange(kBar, 0x09).status(), 3) << "missing argument";
}

TEST_F(SledSimulatorTest, BarcodeEventWholeAndInParts) {
    start();
    sled->scan("4006381333931", SledSimulator::kEan13, 300ms);
    // One millisecond before the due time nothing may have arrived; the next millisecond brings
    // the event.
    Clock::advance(299ms);
    EXPECT_TRUE(host->packets(kBar).empty());
    Clock::advance(1ms);
    auto events = host->packets(kBar);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 0x05);
    EXPECT_EQ(events[0].direction, 0x02);
    // The barcode's payload is three bytes, with the type in the last, and then the text: 3 + 13 =
    // 16 bytes here.
    Bytes whole{0x00, 0x00, 'B'};
    for (char ch : std::string("4006381333931")) whole.push_back(std::uint8_t(ch));
    EXPECT_EQ(events[0].payload, whole);

    host->reads.clear();
    // The same barcode in three packets: code 0x26 opens it, 0x27 carries on and 0x28 ends it.
    // Only the joined payloads give the 16 bytes of the whole event.
    sled->scanInParts("4006381333931", 'B', 6);
    Clock::advance(100ms);
    auto parts = host->packets(kBar);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].code, 0x26);
    EXPECT_EQ(parts[1].code, 0x27);
    EXPECT_EQ(parts[2].code, 0x28);
    Bytes joined;
    for (auto& p : parts) joined.insert(joined.end(), p.payload.begin(), p.payload.end());
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(host->reads[kBar].size(), 3u) << "parts arrive apart";

    // The length field has 16 bits: the longest barcode fills it, a longer
    // one is refused instead of being sent with its length wrapped.
    host->reads.clear();
    EXPECT_TRUE(sled->scan(std::string(SledSimulator::kMaxBarcodeLength, '7')));
    settle();
    const Bytes longest = host->all(kBar);
    // The three leading bytes count towards the length field too, so the longest text is 65535 - 3
    // = 65532 characters.
    ASSERT_EQ(longest.size(), 6u + 0xFFFF);
    EXPECT_EQ(longest[1], 0xFF);
    EXPECT_EQ(longest[2], 0xFF);
    host->reads.clear();
    // One character too many makes a payload of 65536 bytes, whose 16-bit length would read 0.
    // With four extra the text alone reaches 65536, so a check on a wrapped text length would let
    // it pass.
    for (std::size_t extra : {1, 4, 5})
        EXPECT_FALSE(sled->scan(std::string(SledSimulator::kMaxBarcodeLength + extra, '7'))) << extra;
    // The general event call keeps the same limit, as it can be given a payload without going
    // through scan.
    EXPECT_FALSE(sled->sendEvent(0, 0x05, Bytes(0x10000, 0)));
    settle();
    EXPECT_TRUE(host->all(kBar).empty());
}

TEST_F(SledSimulatorTest, ButtonEventsInBothFirmwareForms) {
    start();  // 5.60: button number shifted left, bit 0 pressed
    sled->button(true);
    sled->button(false);
    sled->button(true, {}, 1);
    settle();
    std::vector<int> states;
    for (auto& p : host->packets(kBar)) {
        EXPECT_EQ(p.code, 0x06);
        ASSERT_EQ(p.payload.size(), 3u);
        states.push_back(p.payload[2]);
    }
    // Button 0 pressed is 0 * 2 + 1 = 1, released 0, and button 1 pressed 1 * 2 + 1 = 3. The value
    // describes one button and says nothing of the others.
    EXPECT_EQ(states, (std::vector<int>{0x01, 0x00, 0x03}));

    SledConfig old;
    old.firmwareRevision = "2.43";  // one bit per button
    // The first sled and host are released before the second start, which also leaves the new host
    // with no earlier events to count.
    host.reset();
    sled.reset();
    settle();
    start(old);
    sled->button(true, {}, 0);
    sled->button(true, {}, 1);
    sled->button(false, {}, 0);
    settle();
    states.clear();
    for (auto& p : host->packets(kBar)) states.push_back(p.payload.at(2));
    // Old firmware sends the state of all buttons together. Button 0 gives 1, adding button 1
    // gives 3, and letting go of button 0 leaves 2, so the sled has to remember the earlier
    // presses.
    EXPECT_EQ(states, (std::vector<int>{0x01, 0x03, 0x02}));
}

TEST_F(SledSimulatorTest, RepliesWithEveryStatus) {
    start();
    for (int status : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        // No repeat count is given, so the fault serves one reply and each round needs its own.
        // The second status is set to 3 throughout to show that it is passed on separately.
        sled->injectFault(0, 0x15, FaultPlan{ReplyFault::Status, {}, std::uint8_t(status), 3});
        auto r = exchange(kBar, 0x15, {0x00, 0x01});
        EXPECT_EQ(r.status(), status);
        EXPECT_EQ(r.status2(), 3);
        EXPECT_TRUE(r.data().empty());
    }
    EXPECT_EQ(exchange(kBar, 0x15, {0x00, 0x01}).status(), 0) << "each fault is used once";
}

TEST_F(SledSimulatorTest, ReplyFaults) {
    start();
    // Late: the reply only after the delay.
    sled->injectFault(0, 0x03, {ReplyFault::Late, 2s});
    write(kBar, command(0x03, 1));
    Clock::advance(1999ms);
    EXPECT_TRUE(host->packets(kBar).empty());
    Clock::advance(1ms);
    ASSERT_EQ(host->packets(kBar).size(), 1u);

    // Missing: nothing, ever; the command is still logged.
    sled->injectFault(std::nullopt, std::nullopt, {ReplyFault::Missing});
    write(kBar, command(0x04, 2));
    Clock::advance(10s);
    EXPECT_EQ(host->packets(kBar).size(), 1u);
    EXPECT_EQ(sled->commandLog().back().code, 0x04);

    // Garbage: bytes whose direction byte is not 02.
    host->reads.clear();
    sled->injectFault(0, 0x03, {ReplyFault::Garbage});
    write(kBar, command(0x03, 3));
    settle();
    auto garbage = host->all(kBar);
    ASSERT_GE(garbage.size(), 6u);
    EXPECT_NE(garbage[4], 0x02);

    // Split: the normal reply in separate reads, a delay apart.
    host->reads.clear();
    // Three pieces, 10 ms apart: the first arrives at once, the others after 10 and 20 ms. Joined
    // together they are one ordinary reply.
    sled->injectFault(0, 0x01, {ReplyFault::Split, 10ms, 0, 0, 3});
    write(kBar, command(0x01, 4, {0x05}));
    settle();
    EXPECT_EQ(host->reads[kBar].size(), 1u);
    Clock::advance(20ms);
    EXPECT_EQ(host->reads[kBar].size(), 3u);
    ASSERT_EQ(host->packets(kBar).size(), 1u);
    EXPECT_EQ(host->packets(kBar)[0].text(), "SLD-0001|Tavrix|VardaPro7|OBCMR6|5.60");

    // Merged: the reply waits for the next packet and both arrive in one read.
    host->reads.clear();
    sled->injectFault(0, 0x03, {ReplyFault::Merged});
    write(kBar, command(0x03, 5));
    settle();
    // The reply is held back with no time limit; the barcode event releases it. The reply still
    // comes first in the shared read.
    EXPECT_TRUE(host->reads[kBar].empty());
    sled->scan("123", 'B');
    settle();
    ASSERT_EQ(host->reads[kBar].size(), 1u);
    auto merged = host->packets(kBar);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].code, 0x03);
    EXPECT_EQ(merged[1].code, 0x05);

    // Wrong code and a payload too short for the second status byte.
    sled->injectFault(0, 0x03, {ReplyFault::WrongCode});
    EXPECT_EQ(exchange(kBar, 0x03).code, 0x04);
    sled->injectFault(0, 0x03, {ReplyFault::Truncated});
    // Only the first status byte is left, so the payload is compared directly instead of through
    // data().
    EXPECT_EQ(exchange(kBar, 0x03).payload, (Bytes{0x00}));

    // Drop of the link: the sled leaves instead of answering.
    sled->injectFault(0, 0x04, {ReplyFault::DropLink, 50ms});
    write(kBar, command(0x04, 6));
    Clock::advance(49ms);
    EXPECT_TRUE(sled->attached());
    Clock::advance(1ms);
    EXPECT_FALSE(sled->attached());
    EXPECT_EQ(host->sessions[kBar]->inputStream()->streamStatus(), EA::StreamStatus::AtEnd);
}

TEST_F(SledSimulatorTest, FaultCountsAndMatching) {
    start();
    // Fits any code on channel 1, for two replies. The command on channel 0 is answered normally
    // and doesn't use up the count, so both channel 1 commands after it still fail.
    sled->injectFault(1, std::nullopt, {ReplyFault::Status, {}, 9, 0}, 2);
    EXPECT_EQ(exchange(kBar, 0x03).status(), 0) << "channel 0 does not match";
    EXPECT_EQ(exchange(kMsr, 0x00).status(), 9);
    EXPECT_EQ(exchange(kMsr, 0x04, {0x00, 0x02}).status(), 9);
    EXPECT_EQ(exchange(kMsr, 0x00).status(), 0);
    // A count of -1 keeps the fault in force until clearFaults is called.
    sled->injectFault(0, 0x09, {ReplyFault::Status, {}, 5, 0}, -1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(exchange(kBar, 0x09, {0x00, 0x01}).status(), 5);
    sled->clearFaults();
    EXPECT_EQ(exchange(kBar, 0x09, {0x00, 0x01}).status(), 0);
}

TEST_F(SledSimulatorTest, ReadsHostBytesHoweverTheyAreCut) {
    start();
    // Two commands in one write, then one command in three writes.
    Bytes two = command(0x03, 1);
    Bytes second = command(0x04, 2);
    two.insert(two.end(), second.begin(), second.end());
    write(kBar, two);
    settle();
    EXPECT_EQ(host->packets(kBar).size(), 2u);
    Bytes ident = command(0x01, 3, {0x05});
    // The 7-byte command is cut after 2 bytes, inside the length field, and again after 6, where
    // the header is complete but its one data byte is still to come. Neither point may lead to a
    // reply.
    write(kBar, Bytes(ident.begin(), ident.begin() + 2));
    write(kBar, Bytes(ident.begin() + 2, ident.begin() + 6));
    settle();
    EXPECT_EQ(host->packets(kBar).size(), 2u) << "nothing until the packet is whole";
    write(kBar, Bytes(ident.begin() + 6, ident.end()));
    settle();
    EXPECT_EQ(host->packets(kBar).size(), 3u);

    // A wrong direction byte drops what is held; the next clean packet counts.
    write(kBar, {0x00, 0x00, 0x00, 0x03, 0x02, 0x09});
    settle();
    EXPECT_EQ(sled->malformedPackets(), 1u);
    EXPECT_EQ(host->packets(kBar).size(), 3u);
    write(kBar, command(0x03, 4));
    settle();
    EXPECT_EQ(host->packets(kBar).size(), 4u);
    // Two commands in one write, the one cut in three and the last clean one make four.
    EXPECT_EQ(sled->commandLog().size(), 4u);
}

TEST_F(SledSimulatorTest, DetachAndAttachAgain) {
    start();
    // The scan is due at 100 ms and the detach at 50 ms, so the sled is gone by the time the event
    // should be sent.
    sled->scan("late", 'B', 100ms);
    sled->detach(50ms);
    Clock::advance(200ms);
    EXPECT_FALSE(sled->attached());
    EXPECT_TRUE(host->packets(kBar).empty()) << "an event due after the detach is lost";
    // The old sessions belong to the earlier connection, so the host is dropped and a new one
    // opens its own session after the sled is back.
    host.reset();
    sled->attach(10ms);
    Clock::advance(10ms);
    ASSERT_TRUE(sled->attached());
    host = std::make_shared<Host>();
    auto s = EA::EASession::initWithAccessory(sled->link()->accessory(), kBar);
    ASSERT_TRUE(s);
    s->inputStream()->setDelegate(host);
    s->inputStream()->scheduleInRunLoop(Dispatch::RunLoop::main());
    s->inputStream()->open();
    s->outputStream()->open();
    host->sessions[kBar] = s;
    // A full exchange shows that the sled takes commands and answers again after the second
    // attach, not merely that it reports being attached.
    EXPECT_EQ(exchange(kBar, 0x01, {0x05}).status(), 0);
}

}  // namespace
