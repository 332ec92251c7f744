// orvitane-host --sim with the simulated BLE adapter BlueSnap-0001 and its
// scale, on real time: listing, connecting, reads, patterns, raw commands,
// the weight script, reconnection, baud rate and the radio switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/HostRun.h"

namespace {

// Drives the host program through scripted sessions with a simulated scale and checks what it
// prints. A test builds a list of call lines, has runHost execute it with --sim and lets linesOf
// sort the output into call lines, script events and, where needed, timings. Results are picked by
// their place in the call list, so a line added or removed shifts every later index and the
// expected count. State carries over from call to call within one run, and the waits pass in real
// time.
nlohmann::json weight(const std::string& data) {
    // Two arrays are nested: the outer one holds the readings, the inner one the records of a
    // reading, here one of each. The data joins the pattern's groups with a carriage return.
    return nlohmann::json::array({nlohmann::json::array({{{"type", "weight"}, {"data", data}}})});
}

}  // namespace

// The order of the calls matters: the read at 2 must come before command, pattern and weight are
// set, and the script event at 6 before the read at 8, whose line is expected as the first script
// event.
TEST(BlueSnapHost, FindsConnectsReadsRunsTheScriptAndReconnects) {
    const std::vector<std::string> calls = {
        "Orvitane_Get( \"devices\" )",                                                       // 0
        "Orvitane_Connect( \"BlueSnap-0001\" )",                                             // 1
        "Orvitane_Read( \"BlueSnap-0001\" ; \"Single\" )",                                   // 2
        "Orvitane_Set( \"scaleWeightPattern\" ; \"BlueSnap-0001\" ; \"([0-9.]+\" )",         // 3
        "Orvitane_Set( \"scaleReadCommand\" ; \"BlueSnap-0001\" ; \"W\" )",                  // 4
        "Orvitane_Set( \"scaleWeightPattern\" ; \"BlueSnap-0001\" ; \"([0-9.]+) *(kg)\" )",  // 5
        "Orvitane_SetScriptEvent( \"BlueSnap-0001\" ; \"onWeightReceived\" ; \"Weigh\" )",   // 6
        "Sim_ScaleWeight( \"BlueSnap-0001\" ; \"12.5 kg\" )",                                // 7
        "Orvitane_Read( \"BlueSnap-0001\" ; \"Single\" )",                                   // 8
        "Orvitane_Read( \"BlueSnap-0001\" ; \"Last\" )",                                     // 9
        "Orvitane_RawCommand( \"BlueSnap-0001\" ; \"T\" )",                                  // 10
        "Sim_ScalePush( \"BlueSnap-0001\" ; \"7.25 kg\" ; 100 )",                            // 11
        "Host_Wait( 400 )",
        "Sim_ScaleStream( \"BlueSnap-0001\" ; 20 )",  // 13
        "Host_Wait( 300 )",
        "Sim_ScaleStream( \"BlueSnap-0001\" ; 0 )",
        "Sim_AdapterDrop( \"BlueSnap-0001\" )",  // 16
        "Host_Wait( 300 )",
        "Orvitane_Get( \"connectedDevices\" )",  // 18
        "Host_Wait( 1500 )",
        "Orvitane_Get( \"connectedDevices\" )",             // 20
        "Orvitane_Read( \"BlueSnap-0001\" ; \"Single\" )",  // 21
        "Orvitane_Disconnect( \"BlueSnap-0001\" )",         // 22
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 23u) << run.out;
    std::vector<std::string> names;
    // The device list is one text separated by carriage returns. Only membership is checked, so
    // other simulated devices may stand in it too.
    std::istringstream listed(resultOf(lines.calls[0]));
    for (std::string name; std::getline(listed, name, '\r');) names.push_back(name);
    EXPECT_NE(std::find(names.begin(), names.end(), "BlueSnap-0001"), names.end()) << resultOf(lines.calls[0]);
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    EXPECT_EQ(resultOf(lines.calls[2]), "?");
    EXPECT_EQ(errorOf(lines.calls[2]), -11);
    // The pattern's group is never closed, so it is refused when it is set, not at the next read.
    EXPECT_EQ(errorOf(lines.calls[3]), -12);
    EXPECT_EQ(resultOf(lines.calls[4]), "0");
    EXPECT_EQ(resultOf(lines.calls[5]), "0");
    // "([0-9.]+) *(kg)" splits "12.5 kg" into the groups "12.5" and "kg"; the blank between them
    // belongs to neither and is gone from the data.
    EXPECT_EQ(payloadOf(lines.calls[8]), weight("12.5\rkg"));
    EXPECT_EQ(payloadOf(lines.calls[9]), weight("12.5\rkg"));
    EXPECT_EQ(resultOf(lines.calls[10]), "0");
    EXPECT_EQ(resultOf(lines.calls[11]), "1");
    // Read 300 ms after the drop, while the adapter is still away. Call 20 looks again 1500 ms
    // later, with no Orvitane_Connect in between.
    EXPECT_EQ(resultOf(lines.calls[18]), "");
    EXPECT_EQ(resultOf(lines.calls[20]), "BlueSnap-0001") << "reconnected by itself";
    // Command and pattern were last set at calls 4 and 5, so this read also shows that both
    // outlast the reconnection.
    EXPECT_EQ(payloadOf(lines.calls[21]), weight("12.5\rkg"));
    EXPECT_EQ(resultOf(lines.calls[22]), "0");

    // The read's line, the pushed line, then the streamed ones.
    ASSERT_GE(lines.scripts.size(), 4u) << run.out;
    std::vector<std::string> data;
    for (const auto& s : lines.scripts) {
        EXPECT_EQ(s.value("script", ""), "Weigh");
        // The parameter is JSON text inside a JSON line. With exceptions switched off, a malformed
        // text gives a discarded value, which the next line turns into a test failure.
        auto param = nlohmann::json::parse(s.value("param", ""), nullptr, false);
        ASSERT_FALSE(param.is_discarded());
        EXPECT_EQ(param[0][0].value("deviceName", ""), "BlueSnap-0001");
        EXPECT_EQ(param[0][0].value("type", ""), "weight");
        data.push_back(param[0][0].value("data", ""));
    }
    EXPECT_EQ(data[0], "12.5\rkg");
    EXPECT_EQ(data[1], "7.25\rkg");
    // The stream repeats the weight set at call 7; the 7.25 kg pushed in between did not replace
    // it.
    EXPECT_EQ(data[2], "12.5\rkg");
}

// Setting a baud rate puts the scale into a configuration mode that lasts beyond the call. Calls 3
// and 4 must follow at once to meet that mode, and the long wait after them lets it end.
TEST(BlueSnapHost, SetsTheBaudRateAndReportsTheRadioOff) {
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"BlueSnap-0001\" )",                         // 0
        "Orvitane_Set( \"baudrate\" ; \"BlueSnap-0001\" ; \"4800\" )",   // 1
        "Orvitane_Set( \"baudrate\" ; \"BlueSnap-0001\" ; \"19200\" )",  // 2
        "Orvitane_Read( \"BlueSnap-0001\" ; \"Last\" )",                 // 3
        "Orvitane_Set( \"baudrate\" ; \"BlueSnap-0001\" ; \"38400\" )",  // 4
        "Host_Wait( 4500 )",
        "Orvitane_Get( \"connectedDevices\" )",               // 6
        "Orvitane_Disconnect( \"BlueSnap-0001\" )",           // 7
        "Sim_BluetoothPower( False )",                        // 8
        "Orvitane_Get( \"devices\" ; \"BlueSnapAdapter\" )",  // 9
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 10u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[0]), "0");
    // The refused rate starts no configuration: the next Set is accepted, where a running one
    // would have answered -13.
    EXPECT_EQ(errorOf(lines.calls[1]), -80);
    EXPECT_EQ(resultOf(lines.calls[2]), "0");
    EXPECT_EQ(errorOf(lines.calls[3]), -13);
    EXPECT_EQ(errorOf(lines.calls[4]), -13) << "one configuration at a time";
    EXPECT_EQ(lines.calls[4].value("lastErrorMessage", ""), "Scale is in configuration mode");
    EXPECT_EQ(resultOf(lines.calls[6]), "BlueSnap-0001") << "back after the adapter's reboot";
    EXPECT_EQ(resultOf(lines.calls[7]), "0");
    EXPECT_EQ(resultOf(lines.calls[8]), "1");
    EXPECT_EQ(resultOf(lines.calls[9]), "?");
    // With the radio off, the listing fails with an error of its own rather than returning an
    // empty list that would look like no adapter in reach.
    EXPECT_EQ(errorOf(lines.calls[9]), -99);
    EXPECT_EQ(lines.calls[9].value("lastErrorMessage", ""), "Bluetooth offline");
}

TEST(BlueSnapHost, UnknownAdapterNameAnswersQuestionMark) {
    const HostRun run = runHost({"--sim"}, {"Sim_ScaleWeight( \"BlueSnap-0009\" ; \"1 kg\" )"});
    // One failed simulator call is enough to make the whole run end with status 1, though its call
    // line is still printed.
    EXPECT_EQ(run.status, 1);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 1u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[0]), "?");
    EXPECT_NE(run.err.find("no simulated adapter \"BlueSnap-0009\""), std::string::npos) << run.err;
}

// A weight pattern that backtracks without end, on a stream at 20 Hz: every
// line is still read as it comes, a printer call meanwhile answers as fast as
// without the stream, and a line pushed after the stream is the last response
// within 0.5 s.
TEST(BlueSnapHost, RunawayPatternHoldsUpNeitherTheScaleNorThePrinter) {
    // Both slow patterns face a line they cannot match: thirty "a" without the final "c", and a
    // long run of digits followed by "lb" instead of "kg". Nested repeats then try a huge number
    // of ways to divide the same characters.
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"PRN-0001\" )",           // 0
        "Orvitane_Get( \"status\" ; \"PRN-0001\" )",  // 1
        "Orvitane_Connect( \"BlueSnap-0001\" )",      // 2
        "Orvitane_Set( \"scaleWeightPattern\" ; \"BlueSnap-0001\" ; \"((((((((((a*)*)*)*)*)*)*)*)*)*)*c\" )",
        "Sim_ScaleWeight( \"BlueSnap-0001\" ; \"" + std::string(30, 'a') + "\" )",
        "Sim_ScaleStream( \"BlueSnap-0001\" ; 20 )",
        "Host_Wait( 1000 )",                          // 6
        "Orvitane_Get( \"status\" ; \"PRN-0001\" )",  // 7
        "Orvitane_Set( \"scaleWeightPattern\" ; \"BlueSnap-0001\" ; \"([0-9]+\\.?[0-9]*)+ kg\" )",
        "Sim_ScaleWeight( \"BlueSnap-0001\" ; \"ST,GS,+0000000000000000000012.50 lb\" )",
        "Host_Wait( 1000 )",                          // 10
        "Orvitane_Get( \"status\" ; \"PRN-0001\" )",  // 11
        "Sim_ScaleStream( \"BlueSnap-0001\" ; 0 )",
        "Orvitane_Set( \"scaleWeightPattern\" ; \"BlueSnap-0001\" ; \"([0-9.]+) *(kg)\" )",
        "Sim_ScalePush( \"BlueSnap-0001\" ; \"12.5 kg\" )",  // 14
        "Host_Wait( 500 )",
        "Orvitane_Read( \"BlueSnap-0001\" ; \"Last\" )",  // 16
        "Orvitane_Disconnect( \"BlueSnap-0001\" )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole run is passed, not just its output, because the checks below need callSeconds.
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), 18u) << run.out;
    ASSERT_EQ(lines.callSeconds.size(), 18u);
    for (std::size_t i : {1, 7, 11}) EXPECT_EQ(resultOf(lines.calls[i]), "0") << i;
    // The gap between two neighbouring call lines is the time the later call took. This one is
    // measured before the scale is connected and serves as the yardstick.
    const double alone = lines.callSeconds[1] - lines.callSeconds[0];
    // Calls 7 and 11 directly follow a wait, which the subtraction removes. If the status call
    // took 0.05 s alone, up to 0.20 s is accepted here.
    for (std::size_t i : {7, 11})
        EXPECT_LT(lines.callSeconds[i] - lines.callSeconds[i - 1], alone + 0.15) << "printer call " << i;
    // The simulated weight is by now a line ending in "lb", so this answer stems from the line
    // pushed at call 14.
    EXPECT_EQ(payloadOf(lines.calls[16]), weight("12.5\rkg"));
    // The span holds the wait of 500 ms, which leaves 0.2 s for the read itself.
    EXPECT_LT(lines.callSeconds[16] - lines.callSeconds[14], 0.7);
}
