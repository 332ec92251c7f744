// orvitane-host --sim with the simulated NFC field, on real time: a person
// holding tags to the phone while a script reads "iPhone" in every mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/HostRun.h"

namespace {

using json = nlohmann::json;

// Tags, as NDEF messages in hexadecimal.
const char* const kHi = "D1 01 05 54 02 65 6E 48 69";           // Text "Hi", en
const char* const kUri = "d1010c55 04 6578616d706c652e636f6d";  // https://example.com
const char* const kPoster =
    "D1 02 19 53 70  91 01 0C 55 04 65 78 61 6D 70 6C 65 2E 63 6F 6D"
    "  51 01 05 54 02 65 6E 48 69";  // Smart Poster of both
const char* const kCutShort = "D1 01 09 54 02 65 6E";

std::string tag(const char* hex, int delay) {
    return std::string("Sim_NfcTag( \"") + hex + "\" ; " + std::to_string(delay) + " )";
}

json hiRecord() { return json::parse(R"({"type":"ndefText","language":"en","data":"Hi","deviceName":"iPhone"})"); }
json uriRecord() { return json::parse(R"({"type":"ndefUri","data":"https://example.com","deviceName":"iPhone"})"); }

// The call line's result as JSON, which it must be.
json jsonPayloadOf(const json& line) {
    json parsed = payloadOf(line);
    EXPECT_FALSE(parsed.is_discarded()) << line.dump();
    return parsed;
}

}  // namespace

TEST(NfcHost, ReadsTagsInEveryMode) {
    const std::vector<std::string> calls = {
        "Orvitane_Get( \"devices\" ; \"iPhone\" )",  // 0
        "Orvitane_Connect( \"iPhone\" )",            // 1
        tag(kHi, 300),
        "Orvitane_Read( \"iPhone\" ; \"Single\" )",  // 3
        tag(kHi, 200),
        tag(kHi, 400),
        tag(kCutShort, 500),
        tag(kUri, 600),
        "Sim_NfcCancel( 800 )",
        "Orvitane_Read( \"iPhone\" ; \"Multiple\" )",  // 9
        tag(kHi, 200),
        tag(kHi, 300),
        tag(kPoster, 400),
        "Sim_NfcCancel( 600 )",
        "Orvitane_Read( \"iPhone\" ; \"Unique\" )",  // 14
        "Orvitane_Read( \"iPhone\" ; \"Last\" )",    // 15
        "Sim_NfcCancel( 300 )",
        "Orvitane_Read( \"iPhone\" ; \"Multiple\" )",              // 17
        "Orvitane_Read( \"iPhone\" ; \"Single\" ; \"Barcode\" )",  // 18
        "Sim_NfcAvailable( False )",
        "Orvitane_Read( \"iPhone\" ; \"Single\" )",  // 20
        "Sim_NfcAvailable( True )",
        "Sim_NfcTag( \"D1 0\" )",                  // 22
        "Orvitane_Read( \"iPhone\" ; \"Last\" )",  // 23
    };
    const HostRun run = runHost({"--sim"}, calls);
    EXPECT_EQ(run.status, 1) << "the malformed Sim_NfcTag line is an error line";
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 24u) << run.out;

    EXPECT_EQ(resultOf(lines.calls[0]), "iPhone");
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    EXPECT_EQ(jsonPayloadOf(lines.calls[3]), json::array({json::array({hiRecord()})}));
    // One item per detection; the tag the phone could not read adds nothing.
    EXPECT_EQ(jsonPayloadOf(lines.calls[9]),
              json::array({json::array({hiRecord()}), json::array({hiRecord()}), json::array({uriRecord()})}));
    EXPECT_NE(run.err.find("could not read the tag"), std::string::npos) << run.err;
    // The repeated tag is dropped; the poster gives its inner records.
    EXPECT_EQ(jsonPayloadOf(lines.calls[14]),
              json::array({json::array({hiRecord()}), json::array({uriRecord(), hiRecord()})}));
    EXPECT_EQ(resultOf(lines.calls[15]), resultOf(lines.calls[14]));
    EXPECT_EQ(jsonPayloadOf(lines.calls[17]), json::array());
    EXPECT_EQ(errorOf(lines.calls[18]), -50);
    EXPECT_EQ(errorOf(lines.calls[20]), -80);
    EXPECT_EQ(lines.calls[20].value("lastErrorMessage", ""), "Feature not supported");
    EXPECT_EQ(resultOf(lines.calls[22]), "?");
    EXPECT_NE(run.err.find("odd number of hexadecimal digits"), std::string::npos) << run.err;
    // A refused read leaves Last with the read before it.
    EXPECT_EQ(resultOf(lines.calls[23]), resultOf(lines.calls[17]));
    // The delays add up to about 2 s; no read waited for the sheet's 60 s limit.
    EXPECT_LT(run.seconds, 10.0);
}

TEST(NfcHost, ARecordThatCannotBeConvertedIsLeftOutAlone) {
    // Tags that carry, beside the records that matter, one this system does
    // not interpret: an external-type record (an Android Application Record,
    // "android.com:pkg"), a Smart Poster's size, a record of unknown type
    // (TNF 5) and a binary handover select record ("Hs").
    const char* const withApplication =
        "91010E55046578616D706C652E636F6D2F78540F0F616E64726F69642E636F6D3A706B67636F6D2E6578616D706C652E617070";
    const char* const posterWithSize =
        "D1 02 28 53 70 91 01 07 54 02 65 6E 4D 65 6E 75 11 01 11 55 04 65 78 61 6D 70 6C 65 2E 63 6F 6D 2F 6D 65"
        " 6E 75 51 01 04 73 00 00 00 C8";
    const char* const withUnknownType = "91 01 05 54 02 65 6E 48 69  55 00 03 01 02 03";
    const char* const withHandover = "91 01 05 54 02 65 6E 48 69  51 02 0A 48 73 12 D1 02 04 61 63 01 01 30 00";
    const char* const onlyExternal =
        "D4 0F 0F 61 6E 64 72 6F 69 64 2E 63 6F 6D 3A 70 6B 67 63 6F 6D 2E 65 78 61 6D 70 6C 65 2E 61 70 70";
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"iPhone\" )",
        tag(withApplication, 300),
        "Orvitane_Read( \"iPhone\" ; \"Single\" )",  // 2
        tag(posterWithSize, 200),
        tag(withUnknownType, 300),
        tag(onlyExternal, 400),
        tag(withHandover, 500),
        "Sim_NfcCancel( 700 )",
        "Orvitane_Read( \"iPhone\" ; \"Multiple\" )",  // 8
    };
    const HostRun run = runHost({"--sim"}, calls);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 9u) << run.out;

    EXPECT_EQ(jsonPayloadOf(lines.calls[2]),
              json::parse(R"([[{"type":"ndefUri","data":"https://example.com/x","deviceName":"iPhone"}]])"));
    // The tag whose only record cannot be converted adds no item.
    EXPECT_EQ(jsonPayloadOf(lines.calls[8]), json::parse(R"([
        [{"type":"ndefText","language":"en","data":"Menu","deviceName":"iPhone"},
         {"type":"ndefUri","data":"https://example.com/menu","deviceName":"iPhone"}],
        [{"type":"ndefText","language":"en","data":"Hi","deviceName":"iPhone"}],
        [{"type":"ndefText","language":"en","data":"Hi","deviceName":"iPhone"}]])"));
    // Standard error says which record was left out.
    for (const char* line : {"NDEF record 2 of 2 left out: the external record of type \"android.com:pkg\"",
                             "NDEF record 3 of 3 left out: the well-known record of type \"s\"",
                             "NDEF record 2 of 2 left out: the unknown record of type \"\"",
                             "NDEF record 1 of 1 left out: the external record of type \"android.com:pkg\"",
                             "NDEF record 2 of 2 left out: the well-known record of type \"Hs\""})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
}

TEST(NfcHost, Utf16TextFollowsItsByteOrderMark) {
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"iPhone\" )",
        // As Qt writes it: big-endian behind FE FF, "Hi €".
        tag("D1010D5482656EFEFF00480069002020AC", 200),
        // Little-endian behind FF FE, "Hi".
        tag("D101095482656EFFFE48006900", 300),
        // No mark: big-endian; "a😀b" with its surrogate pair.
        tag("D1 01 0B 54 82 65 6E 00 61 D8 3D DE 00 00 62", 400), "Sim_NfcCancel( 600 )",
        "Orvitane_Read( \"iPhone\" ; \"Multiple\" )",  // 5
    };
    const HostRun run = runHost({"--sim"}, calls);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 6u) << run.out;
    const json items = jsonPayloadOf(lines.calls[5]);
    ASSERT_EQ(items.size(), 3u) << items.dump();
    EXPECT_EQ(items[0][0]["data"], "Hi \xE2\x82\xAC");
    EXPECT_EQ(items[1][0]["data"], "Hi");
    EXPECT_EQ(items[2][0]["data"],
              "a\xF0\x9F\x98\x80"
              "b");
    for (const json& item : items) EXPECT_EQ(item[0]["language"], "en");
}

TEST(NfcHost, NoReaderBeforeSystem11AndNoFieldWithoutSim) {
    const std::vector<std::string> oldCalls = {
        "Orvitane_Get( \"devices\" ; \"iPhone\" )",
        "Orvitane_Connect( \"iPhone\" )",
    };
    const HostRun old = runHost({"--sim", "--system-version", "10.3"}, oldCalls);
    const HostLines oldLines = linesOf(old.out);
    ASSERT_EQ(oldLines.calls.size(), 2u) << old.out;
    EXPECT_EQ(errorOf(oldLines.calls[0]), -51);
    EXPECT_EQ(oldLines.calls[0].value("lastErrorMessage", ""), "NFC Reading is not supported on this iOS version!");
    EXPECT_EQ(errorOf(oldLines.calls[1]), -56);
    EXPECT_EQ(oldLines.calls[1].value("lastErrorMessage", ""), "Device name: iPhone is not available!");

    const std::vector<std::string> plainCalls = {
        "Sim_NfcTag( \"D1 01 00 54\" )",
        "Sim_NfcCancel()",
        "Sim_NfcAvailable( False )",
        "Orvitane_Connect( \"iPhone\" )",
    };
    const HostRun plain = runHost({}, plainCalls);
    const HostLines plainLines = linesOf(plain.out);
    ASSERT_EQ(plainLines.calls.size(), 4u) << plain.out;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(resultOf(plainLines.calls[i]), "?") << i;
    EXPECT_NE(plain.err.find("--sim"), std::string::npos) << plain.err;
    // The phone can still read: without the field nobody holds a tag to it.
    EXPECT_EQ(resultOf(plainLines.calls[3]), "0");
}
