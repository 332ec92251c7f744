// orvitane-host --sim with the simulated sled, on real time: a person with
// a sled and the read dialog, driven by the Sim_ calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/HostRun.h"

namespace {

// The "data" of every dictionary of a JSON payload.
std::vector<std::string> barcodesIn(const std::string& payload) {
    // A read payload is an array of arrays of dictionaries; both levels are flattened here, so
    // [[{"data": "111"}, {"data": "222"}]] gives {"111", "222"} in payload order. The grouping is
    // lost, so a test that cares about it has to compare the parsed JSON instead.
    std::vector<std::string> data;
    // Parsing with exceptions off lets an error answer such as "?" or an empty text come back as
    // one marked entry. The comparison then fails and prints the payload, where a throw would end
    // the test without showing it.
    auto parsed = nlohmann::json::parse(payload, nullptr, false);
    if (parsed.is_discarded()) return {"<not JSON: " + payload + ">"};
    for (const auto& item : parsed)
        for (const auto& dictionary : item) data.push_back(dictionary.value("data", "<none>"));
    return data;
}

using Codes = std::vector<std::string>;

}  // namespace

// Each Sim_ call with a delay only schedules its event and returns, so it must stand before the
// read that is to receive it: the read blocks, and the event arrives while it waits. The delays
// are milliseconds. In the Multiple and Unique reads the scans come at 200 to 400 and the tap that
// ends the dialog at 900, which leaves time for the last scan to arrive.
TEST(SledHost, ConnectsReadsInEveryModeRunsTheScriptAndDisconnects) {
    const std::vector<std::string> calls = {
        "Orvitane_Get( \"devices\" )",                                  // 0
        "Orvitane_Connect( \"VardaOmnira\" )",                          // 1
        "Orvitane_Get( \"firmwareVersion\" ; \"VardaOmnira\" )",        // 2
        "Orvitane_Get( \"softwareVersion\" ; \"VardaOmnira\" )",        // 3
        "Sim_SledScan( \"4006381333931\" ; 300 )",                      // 4
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Barcode\" )",  // 5
        "Sim_SledScan( \"111\" ; 200 )",
        "Sim_SledScan( \"96385074\" ; 300 ; 65 )",
        "Sim_SledScan( \"111\" ; 400 )",
        "Sim_DialogTap( 900 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Multiple\" ; \"Barcode\" )",  // 10
        "Sim_SledScan( \"111\" ; 200 )",
        "Sim_SledScan( \"111\" ; 300 )",
        "Sim_SledScan( \"222\" ; 400 )",
        "Sim_DialogTap( 900 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Unique\" ; \"Barcode\" )",  // 15
        "Orvitane_Read( \"VardaOmnira\" ; \"Last\" ; \"Barcode\" )",    // 16
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onBarcodeRead\" ; \"OnScan\" )",
        "Sim_SledScan( \"5901234123457\" ; 100 )",
        "Host_Wait( 600 )",
        "Orvitane_Disconnect( \"VardaOmnira\" )",  // 20
        "Orvitane_Get( \"connectedDevices\" )",    // 21
    };
    const HostRun run = runHost({"--sim"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    // The checks below address calls by position, and the numbers beside the list are those
    // positions. Inserting a call shifts every later index and this count. The assertion stops the
    // test before a short list could be indexed past its end.
    ASSERT_EQ(lines.calls.size(), 22u) << run.out;

    // The sled is one entry of the list of every simulated device.
    {
        std::vector<std::string> devices;
        std::string entry;
        // The entries are separated by carriage returns. The extra one at the end pushes out the
        // last entry, which would otherwise stay in the buffer. Comparing whole entries keeps a
        // longer name that merely contains this one from matching.
        for (char c : resultOf(lines.calls[0]) + "\r") {
            if (c == '\r') devices.push_back(std::exchange(entry, {}));
            else entry += c;
        }
        EXPECT_NE(std::find(devices.begin(), devices.end(), "VardaOmnira"), devices.end()) << resultOf(lines.calls[0]);
    }
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    // rfind with position 0 can match only at the start, so this is a prefix test; whatever
    // follows "5.60" is left open.
    EXPECT_EQ(resultOf(lines.calls[2]).rfind("5.60", 0), 0u) << lines.calls[2].dump();
    EXPECT_EQ(resultOf(lines.calls[3]), "202");
    // A Sim_ call that was accepted answers "1", unlike the Orvitane_ calls around it, where "0"
    // is success.
    EXPECT_EQ(resultOf(lines.calls[4]), "1");
    // Both sides are parsed so that key order and spacing do not matter. The scan named no barcode
    // type, yet the answer has to carry EAN13 for this 13-digit code.
    EXPECT_EQ(nlohmann::json::parse(resultOf(lines.calls[5])),
              nlohmann::json::parse(R"([[{"barcodeType": "EAN13", "data": "4006381333931", "type": "barcode"}]])"));
    // Multiple keeps repeats in scan order, so the second 111 stays. Unique, checked next, drops
    // the repeat: 111, 111, 222 gives 111, 222.
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[10])), (Codes{"111", "96385074", "111"}));
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[15])), (Codes{"111", "222"}));
    // Last takes no new scan; it answers with the payload of the read before it, unchanged.
    EXPECT_EQ(resultOf(lines.calls[16]), resultOf(lines.calls[15]));
    EXPECT_EQ(resultOf(lines.calls[17]), "0");
    EXPECT_EQ(resultOf(lines.calls[20]), "0");
    EXPECT_EQ(resultOf(lines.calls[21]), "");

    // Exactly one run: the scans before call 17 were taken by reads while no script was set, and
    // only the scan of call 18 came after. The 600 ms wait has to outlast that scan's 100 ms
    // delay, or the sled would be disconnected before the script could run.
    ASSERT_EQ(lines.scripts.size(), 1u) << run.out;
    EXPECT_EQ(lines.scripts[0].value("script", ""), "OnScan");
    EXPECT_EQ(lines.scripts[0].value("file", ""), "Demo");
    // The script parameter has the same nested form as a read's answer, so the same helper takes
    // it apart.
    EXPECT_EQ(barcodesIn(lines.scripts[0].value("param", "")), (Codes{"5901234123457"}));
}

// The sled is connected once only. After it is attached again the second read has to work without
// another Orvitane_Connect, so the 1500 ms wait is the time given for the connection to come back
// by itself.
TEST(SledHost, SurvivesDetachAndAttach) {
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Sim_SledDetach()",
        "Host_Wait( 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Barcode\" )",  // 3
        "Sim_SledAttach()",
        "Host_Wait( 1500 )",
        "Sim_SledScan( \"999\" ; 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Barcode\" )",  // 7
        "Orvitane_Disconnect( \"VardaOmnira\" )",
    };
    const HostRun run = runHost({"--sim"}, calls);
    // The status is 0 even though call 3 answers "?". An Orvitane_ call that reports an error is a
    // normal answer here, whereas a refused Sim_ call makes the status 1.
    ASSERT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 9u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[3]), "?");
    // The default of 0 makes a missing field fail the comparison too, since 0 is not -80.
    EXPECT_EQ(lines.calls[3].value("lastError", 0), -80);
    EXPECT_EQ(lines.calls[3].value("lastErrorMessage", ""), "No device connected");
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[7])), (Codes{"999"}));
    EXPECT_EQ(resultOf(lines.calls[8]), "0");
}

// The host runs without --sim, so the name used in these calls belongs to no known device. That
// gives a different error from a sled that was connected and then detached, which answers "No
// device connected".
TEST(SledHost, WithoutSledNothingHangs) {
    const std::vector<std::string> calls = {
        "Orvitane_Get( \"devices\" )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Barcode\" )",
        "Sim_SledScan( \"111\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
    };
    const HostRun run = runHost({}, calls);
    EXPECT_EQ(run.status, 1) << "the Sim_ call without a sled is an error line";
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 4u) << run.out;
    // Without simulated devices only the phone's own reader is offered.
    EXPECT_EQ(resultOf(lines.calls[0]), "iPhone");
    EXPECT_EQ(resultOf(lines.calls[1]), "?");
    EXPECT_EQ(lines.calls[1].value("lastErrorMessage", ""), "Error: Invalid device named: VardaOmnira!");
    EXPECT_EQ(resultOf(lines.calls[2]), "?");
    EXPECT_NE(run.err.find("no simulated sled"), std::string::npos) << run.err;
    EXPECT_EQ(resultOf(lines.calls[3]), "?");
    EXPECT_EQ(lines.calls[3].value("lastError", 0), -54);
    EXPECT_EQ(lines.calls[3].value("lastErrorMessage", ""), "Hardware button must be pressed");
    // The devices listing's Bluetooth scan and the connect's wait each take
    // their full 5 s; nothing waits beyond them.
    EXPECT_LT(run.seconds, 20.0);
}

// The first read gets 111 at 300 ms and 222 at 400, loses the sled at 700 and is ended by the tap
// at 1500. It has to answer with both codes and no error. The second half then checks data at the
// edge of what a scan can carry.
TEST(SledHost, ReadKeepsWhatItReadWhenTheSledLeavesAndBarcodesKeepTheirBytes) {
    const std::string oversized = "\"" + std::string(5000, 'x') + "\"";
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"VardaOmnira\" )", "Sim_SledScan( \"111\" ; 300 )", "Sim_SledScan( \"222\" ; 400 )",
        "Sim_SledDetach( 700 )", "Sim_DialogTap( 1500 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Multiple\" ; \"Barcode\" )",  // 5
        "Orvitane_Read( \"VardaOmnira\" ; \"Last\" ; \"Barcode\" )",      // 6
        "Sim_SledAttach()", "Host_Wait( 1500 )",
        // A barcode too long for the sled's channel buffer is lost, the next is read.
        "Sim_SledScan( " + oversized + " ; 300 )", "Sim_SledScan( \"A\" & Char( 233 ) & \"B\" ; 500 )",
        "Sim_DialogTap( 900 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Multiple\" ; \"Barcode\" )",  // 12
        // Data no sled packet can carry is refused.
        "Sim_SledScan( \"" + std::string(65532, '7') + "\" ; 10000 )",  // 13
        "Sim_SledScan( \"" + std::string(65533, '7') + "\" )",          // 14
    };
    // The exit status is not asserted, because call 14 is meant to be refused and so the run does
    // not end with 0.
    const HostRun run = runHost({"--sim"}, calls);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 15u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[5]), resultOf(lines.calls[6]));
    EXPECT_EQ(errorOf(lines.calls[5]), 0) << lines.calls[5].dump();
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[5])), (Codes{"111", "222"}));
    // Ending the read also tries to stop the scan, which fails as the sled is gone. That failure
    // belongs in the diagnostics and must not replace the answer of call 5.
    EXPECT_NE(run.err.find("Barcode scan could not be stopped: No device connected"), std::string::npos) << run.err;
    // Char( 233 ) is é, which is C3 A9 in UTF-8. The literal is split because a hex escape takes
    // in every hex digit that follows, and "\xA9B" would be read as one escape. The single entry
    // also shows that the 5000-character scan left nothing behind.
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[12])), (Codes{"A\xC3\xA9"
                                                            "B"}));
    // These two calls stand on either side of the limit: 65532 bytes are accepted, 65533 refused.
    // The accepted scan is delayed by 10 s and no later call waits for it.
    EXPECT_EQ(resultOf(lines.calls[13]), "1");
    EXPECT_EQ(resultOf(lines.calls[14]), "?");
    // The output is cut to 2000 characters so that a failure stays readable even if the
    // diagnostics hold very long text.
    EXPECT_NE(run.err.find("Sim_SledScan: parameter 1 must be at most 65532 bytes long"), std::string::npos)
        << run.err.substr(0, 2000);
}

// The order of the calls is part of the test. Calls 3 and 4 must come before any key is set, calls
// 8 to 25 need both the device key and the connection key, and calls 26 to 28 change the device
// key, after which stripe reading is refused again.
TEST(SledHost, StripeKeysSwipesInEveryModeAndTheStripeScript) {
    const std::string key = "12345678901234567890123456789012";
    const std::string payment =
        "\"%B4111111111111111^DOE/JOHN^25121011234000?\" ; \";4111111111111111=25121011234567890?\"";
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Orvitane_Get( \"randomKey\" ; \"VardaOmnira\" )",                                      // 1
        "Orvitane_Get( \"randomKey\" ; \"VardaOmnira\" )",                                      // 2
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Stripe\" )",                           // 3
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onStripeRead\" ; \"OnSwipe\" )",          // 4
        "Orvitane_Set( \"deviceStripeKey\" ; \"VardaOmnira\" ; \"" + key + "\" ; \"first\" )",  // 5
        "Orvitane_Set( \"connectionStripeKey\" ; \"VardaOmnira\" ; \"" + key + "\" )",          // 6
        "Sim_SledHeadKeys()",                                                                   // 7
        "Sim_SledSwipe( \"%LIBRARY CARD 0042?\" ; \";0042?\" ; \"\" ; 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Stripe\" )",  // 9
        "Sim_SledSwipe( " + payment + " ; \"\" ; 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Stripe\" )",  // 11
        "Sim_SledSwipe( \"%A?\" ; \"\" ; \"\" ; 200 )",
        "Sim_SledSwipe( \"%A?\" ; \"\" ; \"\" ; 300 )",
        "Sim_SledSwipe( \"\" ; \";2?\" ; \"\" ; 400 )",
        "Sim_DialogTap( 900 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Multiple\" ; \"Stripe\" )",  // 16
        "Sim_SledSwipe( \"%A?\" ; \"\" ; \"\" ; 200 )",
        "Sim_SledSwipe( \"%A?\" ; \"\" ; \"\" ; 300 )",
        "Sim_SledSwipe( \"\" ; \";2?\" ; \"\" ; 400 )",
        "Sim_DialogTap( 900 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Unique\" ; \"Stripe\" )",                   // 21
        "Orvitane_Read( \"VardaOmnira\" ; \"Last\" ; \"Stripe\" )",                     // 22
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onStripeRead\" ; \"OnSwipe\" )",  // 23
        "Sim_SledSwipe( " + payment + " ; \"\" ; 100 )",
        "Host_Wait( 500 )",
        "Orvitane_Set( \"deviceStripeKey\" ; \"VardaOmnira\" ; \"abcdefghijabcdefghijabcdefghij12\" ; \"" +
            key.substr(1) + "\" )",  // 26
        "Orvitane_Set( \"deviceStripeKey\" ; \"VardaOmnira\" ; \"abcdefghijabcdefghijabcdefghij12\" ; \"" + key +
            "\" )",                                                    // 27
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Stripe\" )",  // 28
        "Sim_SledSwipe( \"%A?\" ; \"\" ; \"\" ; 300 )",
        "Sim_SledSwipe( \"caf\xC3\xA9\" ; \"\" )",  // 30
    };
    const HostRun run = runHost({"--sim"}, calls);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 31u) << run.out;
    // The random keys are 32 decimal digits, the same length as the key used in this test, and two
    // requests in a row must differ.
    for (int i : {1, 2}) {
        const std::string random = resultOf(lines.calls[i]);
        EXPECT_EQ(random.size(), 32u);
        EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos) << random;
    }
    EXPECT_NE(resultOf(lines.calls[1]), resultOf(lines.calls[2]));
    // Call 28 fails like the two calls made before any key was set: once call 27 has changed the
    // device key, the connection key from call 6 no longer serves.
    for (int i : {3, 4, 28}) {
        EXPECT_EQ(errorOf(lines.calls[i]), -40) << lines.calls[i].dump();
        EXPECT_EQ(lines.calls[i].value("lastErrorMessage", ""), "Stripe key has wrong length or has not been set");
    }
    // The fourth parameter is the old key. With none set before, the word "first" is accepted;
    // from then on it has to match, as calls 26 and 27 show.
    EXPECT_EQ(resultOf(lines.calls[5]), "0");
    EXPECT_EQ(resultOf(lines.calls[6]), "0");
    EXPECT_EQ(resultOf(lines.calls[7]), "1 2\r2 2");
    // A card that is not a payment card comes back as its raw tracks, joined by a carriage return.
    EXPECT_EQ(nlohmann::json::parse(resultOf(lines.calls[9])),
              nlohmann::json::parse(R"([[{"data": "%LIBRARY CARD 0042?\r;0042?", "type": "stripe"}]])"));
    // A payment card is split into fields instead. The name DOE/JOHN is also given as John and
    // Doe. After the account number, 25121011234567890 on track 2 yields 2512 as month 12 and year
    // 2025, 101 as the service code and the remaining 1234567890.
    const std::string fields = "DOE/JOHN\rJohn\rDoe\r4111111111111111\r101\r1234567890\r12\r2025";
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[11])), (Codes{fields}));
    // An empty track keeps its place: a swipe with only track 1 ends in a carriage return, one
    // with only track 2 begins with it. Without that the two could not be told apart by position.
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[16])), (Codes{"%A?\r", "%A?\r", "\r;2?"}));
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[21])), (Codes{"%A?\r", "\r;2?"}));
    EXPECT_EQ(resultOf(lines.calls[22]), resultOf(lines.calls[21]));
    EXPECT_EQ(resultOf(lines.calls[23]), "0");
    ASSERT_EQ(lines.scripts.size(), 1u) << run.out;
    EXPECT_EQ(lines.scripts[0].value("script", ""), "OnSwipe");
    EXPECT_EQ(barcodesIn(lines.scripts[0].value("param", "")), (Codes{fields}));
    // The old key given in call 26 is the right one less its first digit. Call 27 repeats the
    // change with the whole key and succeeds, so only the old key decides between the two.
    EXPECT_EQ(errorOf(lines.calls[26]), -50);
    EXPECT_EQ(lines.calls[26].value("lastErrorMessage", ""), "Old key is invalid");
    EXPECT_EQ(resultOf(lines.calls[27]), "0");
    EXPECT_EQ(resultOf(lines.calls[30]), "?");
    EXPECT_NE(run.err.find("Sim_SledSwipe: a track holds at most 255 printable ASCII characters"), std::string::npos)
        << run.err;
    // No key, key text or track text reaches the program's diagnostics.
    for (const std::string& secret : {key, std::string("4111111111111111"), std::string("DOE/JOHN")})
        EXPECT_EQ(run.err.find(secret), std::string::npos) << secret;
}

// The head ends the tracks with a 0x00 and a CRC; these first swipes of a
// fresh head have a CRC that holds 0xF3, which is no end of track 2.
TEST(SledHost, AFirstSwipeWhoseCRCHoldsATrackMarkerIsRead) {
    const std::string key = "12345678901234567890123456789012";
    // The exact track texts matter, because the CRC depends on them; changing one digit may lose
    // the case under test. One pair is a payment card that is split into fields, the other comes
    // back as raw tracks.
    const std::pair<std::string, std::string> swipes[] = {
        {"\"%B4111111111100375^DOE/JOHN^25121011234000?\" ; \";4111111111100375=25121011234567890?\"",
         "DOE/JOHN\rJohn\rDoe\r4111111111100375\r101\r1234567890\r12\r2025"},
        {"\"%TEST CARD 15?\" ; \";12345=15?\"", "%TEST CARD 15?\r;12345=15?"},
    };
    // Each pair gets a host of its own, since only the first swipe of a fresh head has the CRC
    // described above.
    for (const auto& [tracks, data] : swipes) {
        const std::vector<std::string> calls = {
            "Orvitane_Connect( \"VardaOmnira\" )",
            "Orvitane_Set( \"deviceStripeKey\" ; \"VardaOmnira\" ; \"" + key + "\" ; \"none\" )",
            "Orvitane_Set( \"connectionStripeKey\" ; \"VardaOmnira\" ; \"" + key + "\" )",
            "Sim_SledSwipe( " + tracks + " ; \"\" ; 300 )",
            "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Stripe\" )",
        };
        const HostRun run = runHost({"--sim"}, calls);
        const HostLines lines = linesOf(run.out);
        ASSERT_EQ(lines.calls.size(), 5u) << run.out;
        EXPECT_EQ(barcodesIn(resultOf(lines.calls[4])), (Codes{data})) << tracks;
    }
}

// A stripe's card data leaves the last payload 10 s after the swipe even when
// the sled was disconnected and connected again in between.
TEST(SledHost, AStripeIsClearedTenSecondsOnAcrossADisconnect) {
    const std::string key = "12345678901234567890123456789012";
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Orvitane_Set( \"deviceStripeKey\" ; \"VardaOmnira\" ; \"" + key + "\" ; \"none\" )",
        "Orvitane_Set( \"connectionStripeKey\" ; \"VardaOmnira\" ; \"" + key + "\" )",
        "Sim_SledSwipe( \"%B4111111111111111^DOE/JOHN^25121011234000?\" ; "
        "\";4111111111111111=25121011234567890?\" ; \"\" ; 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Stripe\" )",  // 4
        "Orvitane_Disconnect( \"VardaOmnira\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Host_Wait( 8500 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Last\" ; \"Stripe\" )",  // 8
        "Host_Wait( 2000 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Last\" ; \"Stripe\" )",  // 10
    };
    const HostRun run = runHost({"--sim"}, calls);
    // The whole run is passed here, not just its output, because the checks need the time of each
    // call.
    const HostLines lines = linesOf(run);
    ASSERT_EQ(lines.calls.size(), 11u) << run.out << run.err;
    const std::string account = "4111111111111111";
    EXPECT_NE(resultOf(lines.calls[4]).find(account), std::string::npos) << lines.calls[4];
    // Times are measured from the answer of the read, which comes slightly after the swipe. The 10
    // s are therefore over a little earlier than these figures suggest.
    const double sinceRead8 = lines.callSeconds[8] - lines.callSeconds[4];
    const double sinceRead10 = lines.callSeconds[10] - lines.callSeconds[4];
    // On a slow machine call 8 may come after the data was cleared, so it is checked only when it
    // came early enough. When it is, it also shows that the payload outlives the disconnect.
    if (sinceRead8 < 9.9) {
        EXPECT_NE(resultOf(lines.calls[8]).find(account), std::string::npos) << sinceRead8;
    }
    // The waits add up to 10.5 s. This confirms that the time really passed, so that the next
    // check is made after the data was due to go.
    EXPECT_GT(sinceRead10, 10.1);
    EXPECT_EQ(resultOf(lines.calls[10]), "") << "still there " << sinceRead10 << " s after the read";
}
