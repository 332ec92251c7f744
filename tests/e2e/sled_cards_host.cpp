// orvitane-host --sim with RF cards at the simulated sled, on real time: a
// card written, read back, locked and refused, its UID while it stays, a
// card torn away and written again, the card script, and what the card
// calls answer for wrong arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/HostRun.h"

namespace {

using nlohmann::json;

TEST(SledCardsHost, WriteReadLockUidTearAndScript) {
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"VardaOmnira\" )",  // 0
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 300 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"Hello\" )",  // 2
        "Orvitane_Get( \"nfcCardUid\" ; \"VardaOmnira\" )",              // 3
        "Sim_CardRemove()",
        "Host_Wait( 700 )",
        "Orvitane_Get( \"nfcCardUid\" ; \"VardaOmnira\" )",  // 6
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"RfidCard\" )",  // 8
        "Sim_CardRemove()",
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefUri\" ; \"https://example.com\" ; \"lock\" )",  // 11
        "Sim_CardRemove()",
        "Sim_CardPresent( \"NTAG213\" ; \"04A1B2C3D4E5F6\" ; 1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"again\" )",  // 14
        "Sim_CardRemove()",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 1000 )",
        "Sim_CardTear( 40 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"rawData\" ; \"torn\" )",  // 18
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"rawData\" ; \"whole\" )",  // 20
        "Sim_CardRemove()",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )",
        "Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" ; 1000 )",
        "Host_Wait( 2000 )",
        "Sim_CardMemory( \"DEADBEEF\" )",                 // 25
        "Sim_CardPresent( \"Floppy\" ; \"0A0B0C0D\" )",   // 26
        "Sim_CardPresent( \"NTAG213\" ; \"0A0B0C0D\" )",  // 27
        "Sim_CardMemory( \"0102\" )",                     // 28
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 1) << run.err;  // the three refused calls
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 29u) << run.out;

    EXPECT_EQ(resultOf(lines.calls[2]), "0") << lines.calls[2];
    EXPECT_EQ(payloadOf(lines.calls[3]), json::parse(R"([[{"type": "nfcCardUid", "base64Data": "BKGyw9Tl9g=="}]])"));
    EXPECT_EQ(resultOf(lines.calls[6]), "?");
    EXPECT_EQ(lines.calls[6]["lastErrorMessage"], "No card present");
    EXPECT_EQ(
        payloadOf(lines.calls[8]),
        json::parse(R"([[{"type": "ndefText", "data": "Hello", "language": "en", "deviceName": "VardaOmnira"}]])"));
    EXPECT_EQ(resultOf(lines.calls[11]), "0") << lines.calls[11];
    EXPECT_EQ(resultOf(lines.calls[14]), "?");
    EXPECT_EQ(errorOf(lines.calls[14]), -40);
    EXPECT_EQ(lines.calls[14]["lastErrorMessage"], "Card is locked");
    // Torn away: an error, never success; then written whole.
    EXPECT_EQ(resultOf(lines.calls[18]), "?");
    EXPECT_EQ(errorOf(lines.calls[18]), -40);
    EXPECT_EQ(resultOf(lines.calls[20]), "0") << lines.calls[20];
    // The script ran once, with the card's raw data (the text, then zeros).
    ASSERT_EQ(lines.scripts.size(), 1u) << run.out;
    EXPECT_EQ(lines.scripts[0]["script"], "OnCard");
    const json param = json::parse(lines.scripts[0]["param"].get<std::string>());
    EXPECT_EQ(param[0][0]["type"], "rawData");
    EXPECT_EQ(param[0][0]["data"], "whole");
    // The card's memory: block 4 begins with the text; sector 1's trailer
    // carries the NFC Forum key A the formatting wrote.
    const std::string memory = resultOf(lines.calls[25]);
    ASSERT_EQ(memory.size(), 2048u);
    EXPECT_EQ(memory.substr(128, 10), "77686F6C65");
    EXPECT_EQ(memory.substr(224, 12), "D3F7D3F7D3F7");
    for (int i : {26, 27, 28}) EXPECT_EQ(resultOf(lines.calls[static_cast<std::size_t>(i)]), "?") << i;
    EXPECT_NE(run.err.find("unknown card kind"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("NTAG213 cards have 7-byte UIDs"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no card with that UID"), std::string::npos) << run.err;
    EXPECT_LT(run.seconds, 25.0);
}

TEST(SledCardsHost, TornReadsFailedContainersBigMessagesAndContainers) {
    const std::string text100(100, 'x');
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"VardaOmnira\" )",  // 0
        "Sim_CardPresent( \"NTAG213\" ; \"04112233445566\" ; 300 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"" + text100 + "\" )",  // 2
        "Sim_CardRemove( 0 )", "Host_Wait( 1000 )", "Sim_CardPresent( \"NTAG213\" ; \"04112233445566\" ; 300 )",
        "Sim_CardTear( 5 )", "Sim_DialogTap( 4000 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"RfidCard\" )",  // 8
        "Sim_CardPresent( \"NTAG216\" ; \"04112233445577\" ; 300 )", "Sim_CardTear( 1 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"" + std::string(60, 'y') + "\" )",  // 11
        "Sim_CardMemory( \"04112233445577\" )",                                                 // 12
        "Sim_CardPresent( \"Ultralight\" ; \"04112233445588\" ; 300 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"" + std::string(65526, 'z') + "\" )",  // 14
        // The card stays held after that answer: the next write needs it again.
        "Sim_CardRemove()", "Sim_CardPresent( \"Ultralight\" ; \"04112233445588\" ; 1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"small\" ; \"lock\" )",  // 17
        "Sim_CardMemory( \"04112233445588\" )",                                     // 18
        "Sim_CardRemove()", "Sim_CardPresent( \"Ultralight\" ; \"04112233445588\" ; 1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"changed\" )",  // 21
        "Sim_CardRemove()", "Sim_CardPresent( \"ISO15693\" ; \"0102030405060708\" ; 1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"open\" )",  // 24
        "Sim_CardMemory( \"0102030405060708\" )",                       // 25
        "Sim_CardRemove()", "Sim_CardPresent( \"ISO15693\" ; \"0102030405060709\" ; 1000 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"ndefText\" ; \"shut\" ; \"lock\" )",  // 28
        "Sim_CardMemory( \"0102030405060709\" )",                                  // 29
    };
    const HostRun run = runHost({"--sim"}, calls);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 30u) << run.out << run.err;
    EXPECT_EQ(resultOf(lines.calls[2]), "0") << lines.calls[2];
    // A card torn away while it is read gives no item, not the bytes so far.
    EXPECT_EQ(payloadOf(lines.calls[8]), json::array()) << lines.calls[8];
    // The container read failed: its error, and nothing written.
    EXPECT_EQ(errorOf(lines.calls[11]), -40);
    EXPECT_EQ(lines.calls[11]["lastErrorMessage"], "Timeout expired");
    EXPECT_EQ(resultOf(lines.calls[12]).find("79797979"), std::string::npos) << "nothing of the text written";
    // A message over 65 535 bytes fits no card.
    EXPECT_EQ(errorOf(lines.calls[14]), -40);
    EXPECT_EQ(lines.calls[14]["lastErrorMessage"], "Data size is too big for this card");
    // A blank Ultralight gets a container of 48 bytes (6 x 8), read-only once
    // locked, and the next write answers so.
    EXPECT_EQ(resultOf(lines.calls[17]), "0") << lines.calls[17];
    EXPECT_EQ(resultOf(lines.calls[18]).substr(24, 8), "E110060F");
    EXPECT_EQ(lines.calls[21]["lastErrorMessage"], "Card is locked");
    // ISO 15693 (64 blocks of 4 bytes): the container counts the 252 bytes
    // after it, 31 x 8; on a locked card it grants no write access.
    EXPECT_EQ(resultOf(lines.calls[24]), "0") << lines.calls[24];
    EXPECT_EQ(resultOf(lines.calls[25]).substr(0, 8), "E1401F00");
    EXPECT_EQ(resultOf(lines.calls[28]), "0") << lines.calls[28];
    EXPECT_EQ(resultOf(lines.calls[29]).substr(0, 8), "E1431F00");
}

// A card taken away before the removal poll first looked, then another put
// down and held: the second card is reported once, stays held while it lies
// there, and its UID stays after a write.
TEST(SledCardsHost, CardAfterAQuicklyRemovedOneIsReportedOnce) {
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"OnCard\" )",
        "Sim_CardPresent( \"NTAG213\" ; \"04A0000000A001\" ; 300 )",
        "Sim_CardRemove( 1000 )",
        "Sim_CardPresent( \"Classic1k\" ; \"B0B0B0B1\" ; 1600 )",
        "Host_Wait( 6000 )",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onCardRead\" ; \"\" )",
        "Sim_CardRemove()",
        "Sim_CardPresent( \"NTAG213\" ; \"04A0000000A001\" ; 1000 )",
        "Sim_CardRemove( 1700 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"RfidCard\" )",  // 10
        "Sim_CardPresent( \"Classic1k\" ; \"B0B0B0B1\" ; 600 )",
        "Orvitane_Write( \"VardaOmnira\" ; \"rawData\" ; \"held\" )",  // 12
        "Host_Wait( 2500 )",
        "Orvitane_Get( \"nfcCardUid\" ; \"VardaOmnira\" )",  // 14
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 15u) << run.out;
    ASSERT_EQ(lines.scripts.size(), 2u) << run.out;
    const json first = json::parse(lines.scripts[0]["param"].get<std::string>());
    const json second = json::parse(lines.scripts[1]["param"].get<std::string>());
    EXPECT_EQ(first[0][0]["base64Data"].get<std::string>().substr(0, 4), "AwD+");   // the NTAG213's empty message
    EXPECT_EQ(second[0][0]["base64Data"].get<std::string>().substr(0, 4), "AAAA");  // the blank Classic card
    EXPECT_EQ(payloadOf(lines.calls[10]).size(), 1u) << lines.calls[10];
    EXPECT_EQ(resultOf(lines.calls[12]), "0") << lines.calls[12];
    EXPECT_EQ(payloadOf(lines.calls[14]), json::parse(R"([[{"type": "nfcCardUid", "base64Data": "sLCwsQ=="}]])"));
}

TEST(SledCardsHost, CardCallsWithoutSimulatedSled) {
    const HostRun run = runHost({}, {"Sim_CardPresent( \"Classic1k\" ; \"DEADBEEF\" )", "Sim_CardRemove()",
                                     "Sim_CardTear( 2 )", "Sim_CardMemory( \"DEADBEEF\" )"});
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 4u) << run.out;
    for (const json& line : lines.calls) EXPECT_EQ(resultOf(line), "?");
    EXPECT_NE(run.err.find("no simulated sled"), std::string::npos);
}

}  // namespace
