// orvitane-host --sim with the simulated receipt printer PRN-0001, on real
// time: listing, connect, status, text with the font settings, the receipts
// written for each print call, paper out, a drop with its reconnect, and
// disconnect.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/HostRun.h"
#include "tests/support/Sanitizers.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for one run's receipts.
fs::path freshFolder(const std::string& name) {
    std::string leaf = "e2e_printer_";
    leaf.append(name).append("_").append(std::to_string(getpid()));
    const fs::path folder = fs::temp_directory_path() / leaf;
    fs::remove_all(folder);
    return folder;
}

// Runs orvitane-host --json --sim --out FOLDER with one -e per call.
HostRun runPrinter(const fs::path& folder, const std::vector<std::string>& calls) {
    return runHost({"--sim", "--out", folder.string()}, calls);
}

// The n-th receipt file of PRN-0001 with that extension.
fs::path receipt(const fs::path& folder, int n, const char* extension) {
    std::string leaf = "PRN-0001-";
    leaf.append(std::to_string(n)).append(extension);
    return folder / leaf;
}

// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> pngSize(const fs::path& path) {
    const std::string bytes = slurp(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto word = [&](std::size_t at) {
        unsigned v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

}  // namespace

TEST(PrinterHost, PrintsTextWithEveryFontSettingAndWritesAReceiptPerCall) {
    const fs::path folder = freshFolder("fonts");
    const std::vector<std::string> calls = {
        "Orvitane_Get( \"devices\" ; \"SelvoranPrinter\" )",         // 0
        "Orvitane_Connect( \"PRN-0001\" )",                          // 1
        "Orvitane_Get( \"status\" ; \"PRN-0001\" )",                 // 2
        "Orvitane_PrintText( \"PRN-0001\" ; \"Aé grüße ¶señor\" )",  // 3 -> 1
        "Orvitane_Set( \"fontType\" ; \"PRN-0001\" ; \"narrow\" )",
        "Orvitane_Set( \"fontWidth\" ; \"PRN-0001\" ; 1 )",
        "Orvitane_Set( \"fontHeight\" ; \"PRN-0001\" ; 2 )",
        "Orvitane_Set( \"fontAlignment\" ; \"PRN-0001\" ; \"right\" )",
        "Orvitane_Set( \"fontBold\" ; \"PRN-0001\" ; True )",
        "Orvitane_Set( \"fontUnderline\" ; \"PRN-0001\" ; True )",
        "Orvitane_Set( \"fontItalic\" ; \"PRN-0001\" ; True )",  // 10
        "Orvitane_PrintText( \"PRN-0001\" ; \"styled\" )",       // 11 -> 2
        "Orvitane_Get( \"fontSize\" ; \"PRN-0001\" )",           // 12
        "Orvitane_Set( \"fontReset\" ; \"PRN-0001\" )",
        "Orvitane_Set( \"fontSize\" ; \"PRN-0001\" ; 1 )",
        "Orvitane_PrintText( \"PRN-0001\" ; \"held back\" ; \"buffer\" )",  // 15: nothing on paper yet
        "Orvitane_PrintText( \"PRN-0001\" ; \" and fed\" )",                // 16 -> 3
        "Sim_PrinterStatus( \"PRN-0001\" ; \"StsNOPAPER\" )",
        "Orvitane_PrintText( \"PRN-0001\" ; \"no paper\" )",  // 18
        "Sim_PrinterStatus( \"PRN-0001\" ; \"\" )",
        "Orvitane_PrintText( \"PRN-0001\" ; \"paper is back\" )",                 // 20 -> 4
        "Orvitane_PrintText( \"PRN-0001\" ; \"drawer\" & Char( 27 ) & \"p0\" )",  // 21
        "Orvitane_PrintCode( \"PRN-0001\" ; \"qr code\" ; \"123\" )",             // 22
        "Sim_PrinterStatus( \"PRN-9999\" ; \"\" )",                               // 23
        "Orvitane_Disconnect( \"PRN-0001\" )",                                    // 24
    };
    const HostRun run = runPrinter(folder, calls);
    const HostLines lines = linesOf(run.out);
    // The unknown serial number is the one line that fails.
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("PRN-9999"), std::string::npos) << run.err;
    ASSERT_EQ(lines.calls.size(), 25u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[0]), "PRN-0001");
    for (int i : {1, 2, 3, 11, 15, 16, 20, 24}) EXPECT_EQ(resultOf(lines.calls[i]), "0") << lines.calls[i].dump();
    EXPECT_EQ(resultOf(lines.calls[12]), "1\r2");
    EXPECT_EQ(errorOf(lines.calls[18]), -28);
    EXPECT_EQ(lines.calls[18].value("lastErrorMessage", ""), "NO PAPER");
    EXPECT_EQ(errorOf(lines.calls[21]), -35);
    EXPECT_EQ(errorOf(lines.calls[22]), -80);
    EXPECT_EQ(lines.calls[22].value("lastErrorMessage", ""), "Unsupported barcode type: qr code!");
    EXPECT_EQ(resultOf(lines.calls[23]), "?");

    // One receipt per print call that printed, each at the model's 608 dots.
    std::vector<std::string> transcripts;
    for (int n = 1; n <= 4; ++n) {
        const fs::path png = receipt(folder, n, ".png");
        ASSERT_TRUE(fs::exists(png)) << png;
        EXPECT_EQ(pngSize(png).first, 608u) << png;
        EXPECT_GT(pngSize(png).second, 0u) << png;
        transcripts.push_back(slurp(receipt(folder, n, ".txt")));
    }
    EXPECT_FALSE(fs::exists(receipt(folder, 5, ".png")));
    EXPECT_EQ(transcripts[0], "Aé grüße \nseñor\n");
    EXPECT_NE(transcripts[1].find("styled"), std::string::npos);
    for (const char* word : {"right", "font-b", "bold", "italic", "underline", "width 2", "height 3"})
        EXPECT_NE(transcripts[1].find(word), std::string::npos) << word << " in " << transcripts[1];
    EXPECT_NE(transcripts[2].find("held back and fed"), std::string::npos) << transcripts[2];
    EXPECT_NE(transcripts[3].find("paper is back"), std::string::npos) << transcripts[3];
    fs::remove_all(folder);
}

TEST(PrinterHost, ReconnectsAfterADropButNotAfterADisconnect) {
    const fs::path folder = freshFolder("drop");
    const std::vector<std::string> calls = {
        "Sim_PrinterModel( \"PRN-0001\" ; 523 )",  // 0
        "Orvitane_Connect( \"PRN-0001\" )",        // 1
        "Sim_PrinterDetach( \"PRN-0001\" )", "Host_Wait( 200 )",
        "Orvitane_Get( \"connectedDevices\" )",  // 4: away
        "Sim_PrinterAttach( \"PRN-0001\" )",
        // The timer tries every 0.5 s: well within 0.9 s the printer is back,
        // seen before any call that would reconnect it through the lookup.
        "Host_Wait( 900 )",
        "Orvitane_Get( \"connectedDevices\" )",                     // 7: back
        "Orvitane_Get( \"status\" ; \"PRN-0001\" )",                // 8
        "Orvitane_PrintText( \"PRN-0001\" ; \"after the drop\" )",  // 9
        "Orvitane_Disconnect( \"PRN-0001\" )",                      // 10
        "Sim_PrinterDetach( \"PRN-0001\" )", "Host_Wait( 200 )", "Sim_PrinterAttach( \"PRN-0001\" )",
        "Host_Wait( 1200 )",
        "Orvitane_Get( \"connectedDevices\" )",               // 15
        "Orvitane_Get( \"devices\" ; \"SelvoranPrinter\" )",  // 16
    };
    const HostRun run = runPrinter(folder, calls);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lines.calls.size(), 17u) << run.out;
    for (int i : {1, 8, 9, 10}) EXPECT_EQ(resultOf(lines.calls[i]), "0") << lines.calls[i].dump();
    EXPECT_EQ(resultOf(lines.calls[0]), "1");
    EXPECT_EQ(resultOf(lines.calls[4]), "");
    EXPECT_EQ(resultOf(lines.calls[7]), "PRN-0001") << "reconnected by the timer";
    EXPECT_EQ(resultOf(lines.calls[15]), "") << "not reconnected behind the script's back";
    EXPECT_EQ(resultOf(lines.calls[16]), "PRN-0001");
    // The model chosen before the connect sets the paper: 576 dots.
    EXPECT_EQ(pngSize(receipt(folder, 1, ".png")).first, 576u);
    fs::remove_all(folder);
}

// A receipt longer than one PNG sheet (500 000 rows) goes on in a second
// sheet beside the first, nothing dropped; the transcript holds every line.
TEST(PrinterHost, LongReceiptGoesOnInASecondSheet) {
    const fs::path folder = freshFolder("long");
    // 16 700 empty lines of 30 rows each, then a last line: past 500 000 rows.
    std::string text = "first";
    for (int i = 0; i < 16700; ++i) text += "\xC2\xB6";
    text += "last";
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"PRN-0001\" )",
        "Orvitane_PrintText( \"PRN-0001\" ; \"" + text + "\" )",
    };
    const HostRun run = runPrinter(folder, calls);
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lines.calls.size(), 2u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    const auto first = pngSize(receipt(folder, 1, ".png"));
    const auto second = pngSize(folder / "PRN-0001-1-2.png");
    EXPECT_EQ(first, (std::pair<unsigned, unsigned>{608u, 500000u}));
    EXPECT_EQ(second.first, 608u);
    EXPECT_EQ(first.second + second.second, 30u * 16701u) << "every row on one sheet or the other";
    EXPECT_FALSE(fs::exists(folder / "PRN-0001-1-3.png"));
    const std::string transcript = slurp(receipt(folder, 1, ".txt"));
    EXPECT_EQ(transcript.rfind("first\n", 0), 0u);
    EXPECT_NE(transcript.find("\nlast\n"), std::string::npos);
    fs::remove_all(folder);
}

// A receipt of 100 000 lines in one call: the printer keeps the paper it has
// moved past deflated, so the whole host stays far below 200 MB (it peaked
// at 249 MB with the paper kept plain at a bit a dot). Under the sanitizers
// the resident set says nothing of the program's own memory.
TEST(PrinterHost, AHundredThousandLineReceiptStaysUnder200MB) {
    SKIP_MEMORY_TEST_UNDER_SANITIZER();
    const fs::path folder = freshFolder("hundred_thousand");
    fs::create_directories(folder);
    constexpr int kLines = 100000;
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        if (i) text += "\xC2\xB6";
        text += "Item " + std::to_string(100000 + i) + "  Bread roll         3.20";
    }
    const fs::path calls = folder / "receipt.fmcalc";
    std::ofstream(calls) << "Orvitane_Connect( \"PRN-0001\" )\nOrvitane_PrintText( \"PRN-0001\" ; \"" << text
                         << "\" )\n";
    const HostRun run = runHost({"--json", "--sim", "--out", folder.string(), calls.string()});
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lines.calls.size(), 2u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    const std::string transcript = slurp(receipt(folder, 1, ".txt"));
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), '\n'), kLines);
    EXPECT_EQ(transcript.rfind("Item 100000  Bread roll         3.20\n", 0), 0u);
    // 30 rows a line: six sheets, the last of 3 000 000 - 5 x 500 000 rows.
    EXPECT_EQ(pngSize(folder / "PRN-0001-1-6.png"), (std::pair<unsigned, unsigned>{608u, 500000u}));
    EXPECT_FALSE(fs::exists(folder / "PRN-0001-1-7.png"));
    std::printf("orvitane-host peaked at %ld MB for %d lines\n", run.peakKilobytes / 1024, kLines);
    EXPECT_GT(run.peakKilobytes, 0);
    EXPECT_LT(run.peakKilobytes, 200 * 1024);
    fs::remove_all(folder);
}

// Each status and text print exchanges full-status requests with the
// printer; an exchange ends as soon as the reply is in, so a status or a
// one-line print answers in milliseconds, not in the 0.1 s steps of the
// read's time-out.
TEST(PrinterHost, StatusAndOneLinePrintsAnswerInMilliseconds) {
    const fs::path folder = freshFolder("quick");
    constexpr int kEach = 20;
    std::vector<std::string> calls = {"Orvitane_Connect( \"PRN-0001\" )"};
    for (int i = 0; i < kEach; ++i) calls.push_back("Orvitane_Get( \"status\" ; \"PRN-0001\" )");
    for (int i = 0; i < kEach; ++i)
        calls.push_back("Orvitane_PrintText( \"PRN-0001\" ; \"line " + std::to_string(i) + "\" )");
    const HostRun run = runPrinter(folder, calls);
    const HostLines lines = linesOf(run);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lines.calls.size(), calls.size()) << run.out;
    for (const auto& line : lines.calls) EXPECT_EQ(resultOf(line), "0") << line.dump();
    ASSERT_EQ(lines.callSeconds.size(), calls.size());
    // The figures before: 0.1 s a status, 0.2 s a print. A busy machine gets
    // ample room below them.
    const double statuses = lines.callSeconds[kEach] - lines.callSeconds[0];
    const double prints = lines.callSeconds[2 * kEach] - lines.callSeconds[kEach];
    EXPECT_LT(statuses / kEach, 0.03) << statuses << " s for " << kEach << " statuses";
    EXPECT_LT(prints / kEach, 0.06) << prints << " s for " << kEach << " prints";
    EXPECT_TRUE(fs::exists(receipt(folder, kEach, ".png")));
    EXPECT_EQ(slurp(receipt(folder, kEach, ".txt")), "line " + std::to_string(kEach - 1) + "\n");
    fs::remove_all(folder);
}

// A printer switched off during a print: the call answers the link's error
// as soon as the port has closed, not after the minute's wait for the end
// of printing; switched on again, it prints the next call.
TEST(PrinterHost, DetachedDuringAPrintAnswersAtOnce) {
    const fs::path folder = freshFolder("detach");
    const std::vector<std::string> calls = {
        "Orvitane_Connect( \"PRN-0001\" )",  // 0
        "Orvitane_Set( \"barcodeHeight\" ; \"PRN-0001\" ; 65535 )",
        "Sim_PrinterDetach( \"PRN-0001\" ; 300 )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"ean13\" ; \"400638133393\" )",  // 3
        "Sim_PrinterAttach( \"PRN-0001\" )",
        "Host_Wait( 1200 )",
        "Orvitane_Get( \"connectedDevices\" )",  // 6
        "Orvitane_Set( \"barcodeHeight\" ; \"PRN-0001\" ; 80 )",
        "Orvitane_PrintCode( \"PRN-0001\" ; \"ean13\" ; \"400638133393\" )",  // 8
    };
    const HostRun run = runPrinter(folder, calls);
    const HostLines lines = linesOf(run);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lines.calls.size(), 9u) << run.out;
    EXPECT_EQ(errorOf(lines.calls[3]), -80) << lines.calls[3].dump();
    // The port closed while the printer spooled the page; on a slower build
    // it may close while the page is still being written, which the write
    // reports as its own failure.
    const std::string message = lines.calls[3].value("lastErrorMessage", "");
    EXPECT_TRUE(message == "Communication Closed" || message == "Write Error") << message;
    // Detached about 0.3 s after the call began: the answer comes once the
    // page's bytes stop (about 2 s here, several under the sanitizers on a
    // loaded machine), far from the 60 s wait.
    ASSERT_EQ(lines.callSeconds.size(), 9u);
    EXPECT_LT(lines.callSeconds[3] - lines.callSeconds[2], 15.0);
    EXPECT_EQ(resultOf(lines.calls[6]), "PRN-0001") << "reconnected by the timer";
    EXPECT_EQ(resultOf(lines.calls[8]), "0") << lines.calls[8].dump();
    fs::remove_all(folder);
}
