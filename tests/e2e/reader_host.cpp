// orvitane-host --sim with the simulated qRF mini reader QRF-0001, on real
// time: tags entering and leaving its field, driven by the Sim_ calls.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Simulator/Reader/ReaderSimulator.h"
#include "tests/support/HostRun.h"

namespace {

// The "data" of every dictionary of a JSON payload, and the device names it carries.
std::vector<std::string> tagsIn(const std::string& payload) {
    std::vector<std::string> data;
    auto parsed = nlohmann::json::parse(payload, nullptr, false);
    if (parsed.is_discarded()) return {"<not JSON: " + payload + ">"};
    for (const auto& item : parsed)
        for (const auto& dictionary : item) {
            EXPECT_EQ(dictionary.value("type", ""), "qRFminiTag");
            data.push_back(dictionary.value("data", "<none>"));
        }
    return data;
}

// The scripts of the run as "script tag" lines; every one names the reader.
std::vector<std::string> eventsOf(const HostLines& lines) {
    std::vector<std::string> events;
    for (const auto& s : lines.scripts) {
        const std::string param = s.value("param", "");
        auto parsed = nlohmann::json::parse(param, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << param;
        if (parsed.is_discarded()) continue;
        EXPECT_EQ(parsed[0][0].value("deviceName", ""), "QRF-0001");
        for (const auto& tag : tagsIn(param)) events.push_back(s.value("script", "") + " " + tag);
    }
    return events;
}

using Tags = std::vector<std::string>;

}  // namespace

TEST(ReaderHost, ConnectsReadsRunsTheScriptsAndDisconnects) {
    const std::vector<std::string> calls = {
        "Orvitane_Get( \"devices\" )",                         // 0
        "Orvitane_Connect( \"QRF-0001\" )",                    // 1
        "Orvitane_Get( \"firmwareVersion\" ; \"QRF-0001\" )",  // 2
        "Orvitane_Get( \"softwareVersion\" ; \"QRF-0001\" )",  // 3
        "Orvitane_SetScriptEvent( \"QRF-0001\" ; \"onTagAttach\" ; \"In\" )",
        "Orvitane_SetScriptEvent( \"QRF-0001\" ; \"onTagDetach\" ; \"Out\" )",
        "Sim_TagsEnter( \"QRF-0001\" ; \"E20034¶E20035¶E20034\" )",  // 6
        "Host_Wait( 400 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Single\" )",    // 8
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",  // 9
        "Orvitane_Read( \"QRF-0001\" ; \"Unique\" )",    // 10
        "Orvitane_Read( \"QRF-0001\" ; \"Last\" )",      // 11
        "Orvitane_Set( \"reportDuplicates\" ; \"QRF-0001\" ; False )",
        "Sim_TagsLeave( \"QRF-0001\" ; \"E20035\" )",  // 13
        "Sim_TagsEnter( \"QRF-0001\" ; \"E20035\" ; 300 )", "Host_Wait( 700 )",
        // A silent reader: the watchdog reopens the session after 1.7 s.
        "Sim_ReaderSilent( \"QRF-0001\" ; 1 )",  // 16
        "Sim_TagsEnter( \"QRF-0001\" ; \"AB01\" )", "Host_Wait( 2500 )",
        // Detached and attached again: the reconnect takes the reader back.
        "Sim_ReaderDetach( \"QRF-0001\" )",  // 19
        "Host_Wait( 300 )",
        "Orvitane_Get( \"connectedDevices\" )",  // 21
        "Sim_TagsLeave( \"QRF-0001\" ; \"AB01\" )", "Sim_ReaderAttach( \"QRF-0001\" )", "Host_Wait( 1200 )",
        "Orvitane_Get( \"connectedDevices\" )",  // 25
        "Orvitane_Disconnect( \"QRF-0001\" )",   // 26
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 27u) << run.out;
    // The reader is one entry of the "devices" list.
    std::string devices = "\r";
    devices.append(resultOf(lines.calls[0])).append("\r");
    EXPECT_NE(devices.find("\rQRF-0001\r"), std::string::npos) << devices;
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    EXPECT_EQ(resultOf(lines.calls[2]), "qRF mini FW 2.1.0");
    EXPECT_EQ(resultOf(lines.calls[3]), "0.5");
    EXPECT_EQ(resultOf(lines.calls[6]), "1");
    EXPECT_EQ(tagsIn(resultOf(lines.calls[8])), (Tags{"e20034"}));
    EXPECT_EQ(tagsIn(resultOf(lines.calls[9])), (Tags{"e20034", "e20035", "e20034"}));
    EXPECT_EQ(tagsIn(resultOf(lines.calls[10])), (Tags{"e20034", "e20035"}));
    EXPECT_EQ(resultOf(lines.calls[11]), resultOf(lines.calls[10]));
    EXPECT_EQ(resultOf(lines.calls[21]), "");
    EXPECT_EQ(resultOf(lines.calls[25]), "QRF-0001");
    EXPECT_EQ(resultOf(lines.calls[26]), "0");
    // Each arrival once, tag by tag (both reads of e20034 while duplicates
    // count); after the silence and after the reconnect the field is
    // tracked again.
    EXPECT_EQ(eventsOf(lines),
              (Tags{"In e20034", "In e20034", "In e20035", "Out e20035", "In e20035", "In ab01", "Out ab01"}));
}

TEST(ReaderHost, FirmwareRightAfterConnectAndNoReconnectAfterDisconnect) {
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"QRF-0001\" )",
        "Orvitane_Get( \"firmwareVersion\" ; \"QRF-0001\" )",  // 1
        "Sim_ReaderDetach( \"QRF-0001\" )",
        "Host_Wait( 300 )",
        "Orvitane_Disconnect( \"QRF-0001\" )",  // 4
        "Sim_ReaderAttach( \"QRF-0001\" )",
        "Host_Wait( 1200 )",
        "Orvitane_Get( \"connectedDevices\" )",                // 7
        "Orvitane_Connect( \"QRF-0001\" )",                    // 8
        "Orvitane_Get( \"firmwareVersion\" ; \"QRF-0001\" )",  // 9
        "Orvitane_Disconnect( \"QRF-0001\" )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 11u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[1]), "qRF mini FW 2.1.0");
    EXPECT_EQ(resultOf(lines.calls[4]), "0");
    EXPECT_EQ(resultOf(lines.calls[7]), "");
    EXPECT_EQ(resultOf(lines.calls[8]), "0");
    EXPECT_EQ(resultOf(lines.calls[9]), "qRF mini FW 2.1.0");
    // 1.5 s of waits: neither firmware query waited out its 5 s.
    EXPECT_LT(run.seconds, 4.0);
}

TEST(ReaderHost, SimCallsNameTheirReader) {
    const std::vector<std::string> calls = {
        "Sim_TagsEnter( \"QRF-0009\" ; \"AB01\" )",
        "Sim_TagsEnter( \"QRF-0001\" ; \"XY\" )",
        "Sim_ReaderSilent( \"QRF-0001\" ; 2 )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    EXPECT_EQ(run.status, 1);  // lines that answered "?"
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 3u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[0]), "?");
    EXPECT_EQ(resultOf(lines.calls[1]), "?");
    EXPECT_EQ(resultOf(lines.calls[2]), "1");
    EXPECT_NE(run.err.find("QRF-0009"), std::string::npos) << run.err;
}

namespace {

// `count` distinct 12-byte EPCs from `first` on, joined by "¶" for a Sim_ call.
std::string epcList(int first, int count) {
    std::string list;
    for (const std::string& epc : sim::numberedEpcs(first, count)) {
        if (!list.empty()) list += "¶";
        list += epc;
    }
    return list;
}

std::string tagsCall(const char* name, const std::string& epcs) {
    return std::string(name) + "( \"QRF-0001\" ; \"" + epcs + "\" )";
}

}  // namespace

// A field too large for one answer of the accumulator: the device drops those
// answers and polls on, so each change that makes the field fit is seen at
// the next poll, twice in a row within one watchdog cycle.
TEST(ReaderHost, FullFieldAnswersAreDroppedAndThePollGoesOn) {
    const std::string crowd = epcList(0, 1990);  // with B, 2000 tags
    const std::string b = epcList(5000, 10);
    const std::string c = epcList(6000, 10);
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"QRF-0001\" )",            // 0
        "Sim_ReaderFullField( \"QRF-0001\" ; True )",  // 1
        tagsCall("Sim_TagsEnter", crowd + "¶" + b),
        "Host_Wait( 500 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",  // 4: nothing could be read
        tagsCall("Sim_TagsLeave", crowd),
        "Host_Wait( 300 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",  // 7: B
        tagsCall("Sim_TagsEnter", crowd),
        "Host_Wait( 300 )",
        tagsCall("Sim_TagsEnter", c),
        tagsCall("Sim_TagsLeave", crowd + "¶" + b),
        "Host_Wait( 300 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",  // 13: C
        // Without the full field the reader leaves out what does not fit.
        "Sim_ReaderFullField( \"QRF-0001\" ; False )",
        tagsCall("Sim_TagsEnter", crowd),
        "Host_Wait( 300 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",  // 17: the first 134
        "Orvitane_Disconnect( \"QRF-0001\" )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 19u);
    EXPECT_EQ(resultOf(lines.calls[1]), "1");
    // The reader answers tag texts in lowercase.
    auto expected = [](int first, int count) {
        Tags tags = sim::numberedEpcs(first, count);
        for (auto& tag : tags)
            for (auto& ch : tag) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return tags;
    };
    EXPECT_EQ(tagsIn(resultOf(lines.calls[4])), Tags{});
    EXPECT_EQ(tagsIn(resultOf(lines.calls[7])), expected(5000, 10));
    EXPECT_EQ(tagsIn(resultOf(lines.calls[13])), expected(6000, 10));
    const Tags capped = tagsIn(resultOf(lines.calls[17]));
    ASSERT_EQ(capped.size(), 134u);
    EXPECT_EQ(capped.front(), expected(6000, 1).front());
}

// Each request a silent reader ignores costs one watchdog cycle of 1.7 s.
TEST(ReaderHost, IgnoredRequestsLastOneWatchdogCycleEach) {
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"QRF-0001\" )",
        "Host_Wait( 300 )",
        "Sim_ReaderSilent( \"QRF-0001\" ; 3 )",
        "Sim_TagsEnter( \"QRF-0001\" ; \"AB01\" )",
        "Host_Wait( 4700 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",  // 5: still silent
        "Host_Wait( 1300 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",  // 7: answered again
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 8u);
    EXPECT_EQ(tagsIn(resultOf(lines.calls[5])), Tags{});
    EXPECT_EQ(tagsIn(resultOf(lines.calls[7])), (Tags{"ab01"}));
}
