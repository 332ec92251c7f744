// orvitane-host --sim with the other sled models, on real time: a PN544
// sled ("OBCMRF") writes, reads, locks and refuses the same cards as an
// RC663 sled; FeliCa and ST SRI cards give no item and no script; an RC663
// sled with the secure module ("OBCMR6HD") sends it the serial-number
// request at the RF start and reads the same. A sled that changes model, or
// is unplugged and plugged back, while a card script, read or write needs the
// field starts it again and serves the next card, on either chip.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/HostRun.h"

namespace {

using nlohmann::json;

struct Card {
    const char* kind;
    const char* uid;
    const char* uidBase64;
    const char* lockedMessage;
};

// A card written with its text, its UID, read in Single mode, written with
// the lock and refused a second write; 8 calls, in this order.
void addRoundTrip(std::vector<std::string>& calls, const Card& card) {
    const std::string present = std::string("Sim_CardPresent( \"") + card.kind + "\" ; \"" + card.uid + "\" ; ";
    const std::vector<std::string> trip = {
        present + "300 )",
        std::string("Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"Hello ") + card.kind + "\" )",
        "Orvitane_Get( \"nfcCardUid\" ; \"VardaOmnira\" )",
        "Sim_CardRemove()",
        present + "1000 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"RfidCard\" )",
        "Sim_CardRemove()",
        present + "1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefUri\" ; \"https://example.com\" ; \"lock\" )",
        "Sim_CardRemove()",
        present + "1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"again\" )",
        "Sim_CardRemove()",
    };
    calls.insert(calls.end(), trip.begin(), trip.end());
}
constexpr std::size_t kTripCalls = 13;

void checkRoundTrip(const HostLines& lines, std::size_t at, const Card& card) {
    SCOPED_TRACE(card.kind);
    EXPECT_EQ(resultOf(lines.calls[at + 1]), "0") << lines.calls[at + 1];
    EXPECT_EQ(payloadOf(lines.calls[at + 2]),
              json::array({json::array({{{"type", "nfcCardUid"}, {"base64Data", card.uidBase64}}})}));
    EXPECT_EQ(payloadOf(lines.calls[at + 5]), json::array({json::array({{{"type", "ndefText"},
                                                                         {"data", std::string("Hello ") + card.kind},
                                                                         {"language", "en"},
                                                                         {"deviceName", "VardaOmnira"}}})}));
    EXPECT_EQ(resultOf(lines.calls[at + 8]), "0") << lines.calls[at + 8];
    EXPECT_EQ(resultOf(lines.calls[at + 11]), "?");
    EXPECT_EQ(lines.calls[at + 11]["lastErrorMessage"], card.lockedMessage);
}

const Card kClassic{"Classic1k", "DEADBEEF", "3q2+7w==", "Sector 1 is locked"};
const Card kNtag{"NTAG213", "04A1B2C3D4E5F6", "BKGyw9Tl9g==", "Card is locked"};
const Card kVicinity{"ISO15693", "01020304050607E0", "AQIDBAUGB+A=", "Block 0 is locked"};

TEST(SledCardChipsHost, Pn544RoundTripsOfClassicAndNtag) {
    std::vector<std::string> calls = {"Sim_SledModel( \"OBCMRF\" )", "Orvitane_Connect( \"VardaOmnira\" )"};
    addRoundTrip(calls, kClassic);
    addRoundTrip(calls, kNtag);
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    checkRoundTrip(lines, 2, kClassic);
    checkRoundTrip(lines, 2 + kTripCalls, kNtag);
    EXPECT_LT(run.seconds, 25.0);
}

TEST(SledCardChipsHost, Pn544VicinityCardAndCardsWithoutItems) {
    std::vector<std::string> calls = {"Sim_SledModel( \"OBCMRF\" )", "Orvitane_Connect( \"VardaOmnira\" )"};
    addRoundTrip(calls, kVicinity);
    const std::vector<std::string> rest = {
        // With a card script set: FeliCa and ST SRI cards start nothing, the
        // card after them does.
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )",
        "Sim_CardPresent( \"FeliCa\" ; \"0102030405060708\" ; 300 )",
        "Host_Wait( 1500 )",
        "Sim_CardPresent( \"STSRI\" ; \"D002000012345678\" )",
        "Host_Wait( 1500 )",
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" )",
        "Host_Wait( 1500 )",
        "Sim_CardRemove()",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"\" )",
        // A Multiple read with a FeliCa card, then a Classic card in the field.
        "Sim_CardPresent( \"FeliCa\" ; \"0102030405060708\" ; 300 )",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 1500 )",
        "Sim_DialogTap( 2500 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Multiple\" ; \"RfidCard\" )",
    };
    calls.insert(calls.end(), rest.begin(), rest.end());
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    checkRoundTrip(lines, 2, kVicinity);
    ASSERT_EQ(lines.scripts.size(), 1u) << run.out;
    const json param = json::parse(lines.scripts[0]["param"].get<std::string>());
    EXPECT_EQ(param[0][0]["type"], "rawData");  // the NTAG213 holds an empty NDEF message
    const json items = payloadOf(lines.calls.back());
    ASSERT_EQ(items.size(), 1u) << items;
    ASSERT_EQ(items[0].size(), 1u) << items;
    EXPECT_EQ(items[0][0]["type"], "rawData");
    EXPECT_LT(run.seconds, 25.0);
}

TEST(SledCardChipsHost, SecureModuleSledSendsItsRequestAndReads) {
    std::vector<std::string> calls = {"Sim_SledModel( \"OBCMR6HD\" )", "Orvitane_Connect( \"VardaOmnira\" )"};
    addRoundTrip(calls, kNtag);
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    checkRoundTrip(lines, 2, kNtag);
    // The RF start of the first write: the module switched on, asked for its
    // serial number, its RF exchange answered and acknowledged.
    const std::string start =
        "orvitane-host: sled secure module request: on\n"
        "orvitane-host: sled secure module request: serial number\n"
        "orvitane-host: sled secure module request: rf answer\n"
        "orvitane-host: sled secure module request: acknowledge\n";
    EXPECT_NE(run.err.find(start), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Secure module's serial number"), std::string::npos) << run.err;
    EXPECT_LT(run.seconds, 25.0);
}

// 100 RF starts (a card script set and cleared) in one host, then a card
// read by the script: on each chip, with and without the secure module.
class SledRfStartsHost : public ::testing::TestWithParam<const char*> {};

TEST_P(SledRfStartsHost, HundredStartsThenACard) {
    const std::string model = GetParam();
    std::vector<std::string> calls = {"Sim_SledModel( \"" + model + "\" )", "Orvitane_Connect( \"VardaOmnira\" )"};
    constexpr int kStarts = 100;
    for (int i = 0; i < kStarts; ++i) {
        calls.push_back("Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )");
        calls.push_back("Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"\" )");
    }
    calls.push_back("Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )");
    calls.push_back("Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 300 )");
    calls.push_back("Host_Wait( 1500 )");
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    for (std::size_t i = 1; i < 2 + 2 * kStarts + 1; ++i)
        EXPECT_EQ(resultOf(lines.calls[i]), "0") << i << " " << lines.calls[i];
    ASSERT_EQ(lines.scripts.size(), 1u) << run.out;
    EXPECT_EQ(lines.scripts[0]["script"], "OnCard");
    // A PN544 start takes about 110 ms; none waits out an exchange's 10 s.
    for (std::size_t i = 2; i + 1 < lines.callSeconds.size(); ++i)
        EXPECT_LT(lines.callSeconds[i + 1] - lines.callSeconds[i], 2.0) << lines.calls[i + 1];
}

INSTANTIATE_TEST_SUITE_P(EachModel, SledRfStartsHost, ::testing::Values("OBCMR6", "OBCMRF", "OBCMR6HD", "OBCMRFHD"));

TEST(SledCardChipsHost, Pn544SecureModuleSledReadsACardPresentedAfterTheRead) {
    // The module's RF request reaches the chip on pipe 0, which answers it
    // at once, so the read's start is quick and the card is read.
    const std::vector<std::string> calls = {
        "Sim_SledModel( \"OBCMRFHD\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Sim_CardPresent( \"NTAG213\" ; \"04DD0000000001\" ; 400 )",
        "Sim_DialogTap( 20000 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"RfidCard\" )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    const json items = payloadOf(lines.calls[4]);
    ASSERT_EQ(items.size(), 1u) << lines.calls[4];
    ASSERT_EQ(items[0].size(), 1u) << items;
    EXPECT_EQ(items[0][0]["type"], "rawData");
    EXPECT_LT(lines.callSeconds[4] - lines.callSeconds[3], 3.0);
    EXPECT_NE(run.err.find("sled secure module request: acknowledge"), std::string::npos) << run.err;
}

// When each script line of a run was seen, from the start of the run.
std::vector<double> scriptSeconds(const HostRun& run) {
    std::vector<double> seconds;
    const std::vector<json> all = jsonLines(run.out);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].contains("script")) seconds.push_back(i < run.lineSeconds.size() ? run.lineSeconds[i] : run.seconds);
    return seconds;
}

// The card script set on one model, the sled changed to another (or the same
// one) and a card put down at once: the field starts on the new chip and the
// card is reported once, within moments of the change.
class SledCardModelChange : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(SledCardModelChange, CardScriptGoesOnOnTheNewSled) {
    const auto [before, after] = GetParam();
    const std::vector<std::string> calls = {
        std::string("Sim_SledModel( \"") + before + "\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )",
        std::string("Sim_SledModel( \"") + after + "\" )",  // 3
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" )",
        "Host_Wait( 4000 )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), 6u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[2]), "0");
    ASSERT_EQ(lines.scripts.size(), 1u) << run.out << run.err;
    const json param = json::parse(lines.scripts[0]["param"].get<std::string>());
    EXPECT_EQ(param[0][0]["type"], "rawData");
    EXPECT_EQ(param[0][0]["base64Data"].get<std::string>().substr(0, 4), "AwD+");  // the empty NDEF message
    const double recovery = scriptSeconds(run)[0] - lines.callSeconds[3];
    EXPECT_LT(recovery, 2.5) << "the card was reported " << recovery << " s after the change";
}

INSTANTIATE_TEST_SUITE_P(EveryPair, SledCardModelChange,
                         testing::Values(std::pair{"OBCMR6", "OBCMR6"}, std::pair{"OBCMR6", "OBCMRF"},
                                         std::pair{"OBCMRF", "OBCMR6"}, std::pair{"OBCMRF", "OBCMRF"}),
                         [](const auto& info) { return std::string(info.param.first) + "To" + info.param.second; });

// A sled unplugged and plugged back, on either chip.
class SledCardReplug : public testing::TestWithParam<const char*> {};

// A write waiting for its card while the sled is away is served once the sled
// is back, with the card that lies there; later writes and reads work too.
TEST_P(SledCardReplug, WritesGoOnAfterTheSledComesBack) {
    const std::vector<std::string> calls = {
        std::string("Sim_SledModel( \"") + GetParam() + "\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 300 )",
        "Sim_SledDetach( 400 )",
        "Sim_SledAttach( 1500 )",
        "Sim_DialogTap( 4000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"during detach\" )",  // 6
        "Sim_CardRemove()",
        "Host_Wait( 1000 )",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 300 )",
        "Sim_DialogTap( 10000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"after\" )",  // 11
        "Orvitane_Get( \"connectedDevices\" )",
        "Orvitane_Get( \"nfcCardUid\" ; \"VardaOmnira\" )",  // 13
        "Sim_CardRemove()",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 1000 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"RfidCard\" )",  // 16
    };
    const HostRun run = runHost({"--sim"}, calls);
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), 17u) << run.out;
    // The first write is made once the sled is back (1.5 s in), before the
    // tap at 4 s would have cancelled it; the dialog closes 1 s after it.
    EXPECT_EQ(resultOf(lines.calls[6]), "0") << lines.calls[6];
    EXPECT_LT(lines.callSeconds[6] - lines.callSeconds[5], 3.9);
    // The next write takes its card at once: 0.3 s, the write, 1 s of dialog.
    EXPECT_EQ(resultOf(lines.calls[11]), "0") << lines.calls[11];
    EXPECT_LT(lines.callSeconds[11] - lines.callSeconds[10], 2.5);
    EXPECT_EQ(resultOf(lines.calls[12]), "VardaOmnira");
    EXPECT_EQ(payloadOf(lines.calls[13]), json::parse(R"([[{"type": "nfcCardUid", "base64Data": "3q2+7w=="}]])"));
    EXPECT_EQ(
        payloadOf(lines.calls[16]),
        json::parse(R"([[{"type": "ndefText", "data": "after", "language": "en", "deviceName": "VardaOmnira"}]])"));
}

// The sled leaves while a card is being detected for the card script: the
// script goes on with the cards after it; then a read pending while the sled
// is away reads the card put down after it came back.
TEST_P(SledCardReplug, CardScriptAndReadGoOnAfterTheSledComesBack) {
    const std::vector<std::string> calls = {
        std::string("Sim_SledModel( \"") + GetParam() + "\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )",
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 100 )",
        "Sim_SledDetach( 150 )",
        "Sim_SledAttach( 1500 )",
        "Host_Wait( 3000 )",
        "Sim_CardRemove()",
        "Host_Wait( 1000 )",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" )",  // 9
        "Host_Wait( 2000 )",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"\" )",
        "Sim_CardRemove()",
        "Sim_SledDetach( 300 )",
        "Sim_SledAttach( 1000 )",
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 2500 )",
        "Sim_DialogTap( 8000 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"RfidCard\" )",  // 17
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), 18u) << run.out;
    // The NTAG213 is reported once the sled is back (whether or not it was
    // before it left), then the Classic card at once.
    ASSERT_GE(lines.scripts.size(), 2u) << run.out << run.err;
    const std::vector<double> seen = scriptSeconds(run);
    const json ntag = json::parse(lines.scripts[lines.scripts.size() - 2]["param"].get<std::string>());
    EXPECT_EQ(ntag[0][0]["base64Data"].get<std::string>().substr(0, 4), "AwD+");
    EXPECT_LT(seen[seen.size() - 2], lines.callSeconds[9]);
    const json classic = json::parse(lines.scripts.back()["param"].get<std::string>());
    EXPECT_EQ(classic[0][0]["type"], "rawData");
    EXPECT_EQ(classic[0][0]["base64Data"].get<std::string>().substr(0, 4), "AAAA");  // a blank Classic card
    EXPECT_GT(seen.back(), lines.callSeconds[9]);
    EXPECT_LT(seen.back() - lines.callSeconds[9], 1.5);
    // The read: the card 2.5 s in, the dialog closing 1 s after it.
    const json items = payloadOf(lines.calls[17]);
    ASSERT_EQ(items.size(), 1u) << lines.calls[17];
    EXPECT_EQ(items[0][0]["type"], "rawData");
    EXPECT_LT(lines.callSeconds[17] - lines.callSeconds[16], 5.0);
}

// Unplugged and plugged back 10 ms later, then at the same moment: each time
// the card script goes on with the next card, soon after.
TEST_P(SledCardReplug, CardScriptGoesOnAfterAnInstantReplug) {
    const std::vector<std::string> calls = {
        std::string("Sim_SledModel( \"") + GetParam() + "\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )",
        "Sim_SledDetach( 100 )",  // 3
        "Sim_SledAttach( 110 )",
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 200 )",
        "Host_Wait( 3000 )",
        "Sim_CardRemove()",
        "Sim_SledDetach( 100 )",  // 8
        "Sim_SledAttach( 100 )",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 200 )",
        "Host_Wait( 3000 )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), 12u) << run.out;
    ASSERT_EQ(lines.scripts.size(), 2u) << run.out << run.err;
    const json ntag = json::parse(lines.scripts[0]["param"].get<std::string>());
    EXPECT_EQ(ntag[0][0]["base64Data"].get<std::string>().substr(0, 4), "AwD+");
    const json classic = json::parse(lines.scripts[1]["param"].get<std::string>());
    EXPECT_EQ(classic[0][0]["base64Data"].get<std::string>().substr(0, 4), "AAAA");
    // Each card within 2.5 s of the replug call (the card lies there 0.1 s after it).
    const std::vector<double> seen = scriptSeconds(run);
    EXPECT_GT(seen[0], lines.callSeconds[3]);
    EXPECT_LT(seen[0] - lines.callSeconds[3], 2.5);
    EXPECT_GT(seen[1], lines.callSeconds[8]);
    EXPECT_LT(seen[1] - lines.callSeconds[8], 2.5);
}

INSTANTIATE_TEST_SUITE_P(BothChips, SledCardReplug, testing::Values("OBCMR6", "OBCMRF"));

TEST(SledCardChipsHost, SledModelNeedsAModel) {
    const HostRun run = runHost({"--sim"}, {"Sim_SledModel( \"\" )", "Sim_SledModel( \"OBCMRF\" ; 2 )"});
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 2u) << run.out;
    for (const json& line : lines.calls) EXPECT_EQ(resultOf(line), "?");
    EXPECT_NE(run.err.find("must be a model string"), std::string::npos) << run.err;
}

}  // namespace
