// The simulated NFC field: its own reading of hexadecimal tag text and of
// NDEF messages into the records the platform delivers, and tags held to
// the phone reaching (or not reaching) the reading session.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/CoreNFC/NFCSimulation.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Nfc/NdefWire.h"
#include "Simulator/Nfc/NfcField.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using CoreNFC::NFCNDEFMessage;
using CoreNFC::NFCSimulation;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Besides splitting, it checks for each input that a problem is described exactly when no message
// comes back. It has to use EXPECT, because the fatal ASSERT form does not compile in a function
// that returns a value.
std::optional<NFCNDEFMessage> split(const Bytes& bytes) {
    std::string problem;
    auto message = sim::splitNdefMessage(bytes, problem);
    EXPECT_EQ(message.has_value(), problem.empty());
    return message;
}

// The record as the session receives it: TNF code, type, ID and payload.
using Delivered = std::tuple<int, Bytes, Bytes, Bytes>;
// Flattens the records into tuples, which compare field by field, so one comparison covers the
// number of records, their order and their content.
std::vector<Delivered> delivered(const NFCNDEFMessage& message) {
    std::vector<Delivered> records;
    for (const auto& r : message.records) records.emplace_back(r.typeNameFormat, r.type, r.identifier, r.payload);
    return records;
}

}  // namespace

// Failure is nullopt, while empty text is good input that yields no bytes. Both letter cases and
// white space are accepted; a lone digit, a 0x prefix or a comma fails the whole text.
TEST(NfcField, HexText) {
    const std::vector<std::pair<std::string, std::optional<Bytes>>> cases = {
        {"D1 01 05", Bytes{0xD1, 0x01, 0x05}},
        {"d10105", Bytes{0xD1, 0x01, 0x05}},
        {"  aB\tcd\r\nEf ", Bytes{0xAB, 0xCD, 0xEF}},
        {"", Bytes{}},
        {"D1 0", std::nullopt},
        {"0x10", std::nullopt},
        {"G0", std::nullopt},
        {"D1,01", std::nullopt},
    };
    for (const auto& [hex, bytes] : cases) {
        std::string problem;
        EXPECT_EQ(sim::bytesFromHex(hex, problem), bytes) << hex;
        // The problem text must be empty on success and filled on failure, so a caller can show it
        // as it is.
        EXPECT_EQ(problem.empty(), bytes.has_value()) << hex;
    }
}

TEST(NfcField, RecordsAsThePlatformDeliversThem) {
    // A short Text record with an ID, then a long media record with TNF 7
    // passed on as it stands.
    Bytes bytes{0x99, 0x01, 0x03, 0x01, 'T', 'i', 0x00, 'e', 'n'};
    // 300 bytes do not fit the short form. The second header, 47, therefore has no short bit and
    // states the length in four bytes, 00 00 01 2C. The first, 99, marks the message's start and
    // an ID, which is why an ID length of 01 follows its payload length.
    const Bytes big(300, 0x55);
    bytes.insert(bytes.end(), {0x47, 0x03, 0x00, 0x00, 0x01, 0x2C, 'x', '/', 'y'});
    bytes.insert(bytes.end(), big.begin(), big.end());
    auto message = split(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(delivered(*message),
              (std::vector<Delivered>{{1, text("T"), text("i"), Bytes{0x00, 'e', 'n'}}, {7, text("x/y"), {}, big}}));
}

TEST(NfcField, ChunksAreJoinedIntoOneRecord) {
    // "text/plain" in three chunks: "ab", "cd", "e".
    const Bytes bytes{0xB2, 0x0A, 0x02, 't',  'e',  'x',  't', '/', 'p',  'l',  'a',  'i',
                      'n',  'a',  'b',  0x36, 0x00, 0x02, 'c', 'd', 0x56, 0x00, 0x01, 'e'};
    // B2 opens the chunked record and carries the type, 36 continues it and 56 is the last part.
    // The parts hold 2, 2 and 1 bytes, and the result takes its type from the first.
    auto message = split(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(delivered(*message), (std::vector<Delivered>{{2, text("text/plain"), {}, text("abcde")}}));
}

// This reading is strict about a message's framing as well as its lengths: start and end marks,
// bytes left over, and chunk order all count. No bytes at all is a failure here too, not a message
// without records.
TEST(NfcField, BytesThePlatformCannotRead) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"no bytes", {}},
        {"payload past the end", {0xD1, 0x01, 0x05, 'T', 0x02, 'e', 'n'}},
        {"header cut short", {0xD1}},
        {"four-byte length cut short", {0xC1, 0x01, 0x00, 0x00}},
        {"ID length missing", {0xD9, 0x01}},
        {"bytes after the last record", {0xD1, 0x01, 0x00, 'T', 0x00}},
        {"no MB on the first record", {0x51, 0x01, 0x00, 'T'}},
        {"no ME on the last record", {0x91, 0x01, 0x00, 'T'}},
        {"MB on a later record", {0x91, 0x01, 0x00, 'T', 0xD1, 0x01, 0x00, 'T'}},
        {"empty record with a payload", {0xD0, 0x00, 0x01, 0x00}},
        {"unknown record with a type", {0xD5, 0x01, 0x00, 'x'}},
        {"TNF 6 outside a chunk", {0xD6, 0x00, 0x00}},
        {"chunk never finished", {0xB1, 0x01, 0x01, 'T', 0x00, 0x36, 0x00, 0x00}},
        {"continuation with a type", {0xB1, 0x01, 0x01, 'T', 0x00, 0x56, 0x01, 0x00, 'T'}},
        {"continuation of another TNF", {0xB1, 0x01, 0x01, 'T', 0x00, 0x51, 0x01, 0x00, 'T'}},
        {"ME on a chunk that asks for more", {0xF1, 0x01, 0x01, 'T', 0x00}},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(split(bytes)) << name;
}

TEST(NfcField, TagsReachOnlyAReadingSession) {
    // The clock, the queue and the simulation are shared by the whole process, so leftovers of
    // another test are removed before a session is made.
    Dispatch::Clock::useVirtual();
    Dispatch::discardPending();
    NFCSimulation::reset();

    // Keeps what the session delivers: messages are appended across calls, and the error overload,
    // called when the session ends, is only counted.
    struct Delegate : CoreNFC::NFCNDEFReaderSessionDelegate {
        std::vector<NFCNDEFMessage> detected;
        int ended = 0;
        void readerSession(CoreNFC::NFCNDEFReaderSession&, const CoreNFC::NFCReaderError&) override { ++ended; }
        void readerSession(CoreNFC::NFCNDEFReaderSession&, const std::vector<NFCNDEFMessage>& m) override {
            detected.insert(detected.end(), m.begin(), m.end());
        }
    };
    std::vector<sim::NfcField::Outcome> outcomes;
    // Holds a reference to outcomes, so the list has to outlive each tag that is still waiting on
    // the clock.
    auto note = [&](sim::NfcField::Outcome o, const std::string&) { outcomes.push_back(o); };
    const Bytes tag{0xD1, 0x01, 0x01, 'T', 0x00};

    // Runs to its end before a session exists, and so is reported as NoSession.
    sim::NfcField::holdTag(tag, {}, note);
    Dispatch::drainMainQueue();

    auto delegate = std::make_shared<Delegate>();
    // The false argument keeps the session open after its first detection, so it is still there
    // for the second tag and for the cancel.
    auto session = CoreNFC::NFCNDEFReaderSession::create(delegate, Dispatch::Queue::main(), false);
    session->begin();
    sim::NfcField::holdTag(tag, std::chrono::milliseconds(300), note);
    // Two bytes are a header cut short. This tag is reported as Unreadable and never reaches the
    // delegate, so detected stays at one.
    sim::NfcField::holdTag({0xD1, 0x01}, std::chrono::milliseconds(400), note);
    // Stops one millisecond before the first tag is due. The next step of 101 brings the clock to
    // 400, where the second tag is due as well.
    Dispatch::Clock::advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(delegate->detected.empty());
    Dispatch::Clock::advance(std::chrono::milliseconds(101));
    // The session was given the main queue, so its delegate is called only once that queue is
    // served.
    Dispatch::drainMainQueue();
    ASSERT_EQ(delegate->detected.size(), 1u);
    EXPECT_EQ(delegate->detected[0].records.at(0).type, text("T"));

    bool cancelled = false;
    // The callback tells whether there was a session to cancel. The delegate must hear of the end
    // exactly once.
    sim::NfcField::cancel(std::chrono::milliseconds(100), [&](bool c) { cancelled = c; });
    Dispatch::Clock::advance(std::chrono::milliseconds(100));
    Dispatch::drainMainQueue();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(delegate->ended, 1);
    EXPECT_EQ(outcomes,
              (std::vector<sim::NfcField::Outcome>{sim::NfcField::Outcome::NoSession, sim::NfcField::Outcome::Read,
                                                   sim::NfcField::Outcome::Unreadable}));
    // Leaves no session behind in the shared simulation for the tests that follow.
    NFCSimulation::reset();
}
