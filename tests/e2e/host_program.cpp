// orvitane-host end to end: the real program loading the real plug-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>
#include <nlohmann/json.hpp>

#include "tests/support/HostRun.h"

namespace {

// Runs the host program with the plug-in and compares its exit status, standard output and
// standard error with fixed expectations. Calls reach it as -e arguments, as a file of lines or as
// a list given to runHost. Plain output has one result per line, while --json puts an init line
// first, so the answer to call i stands at index i + 1. Tests that need files create them under
// /tmp and delete them after the run, before checking the results.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // Empty parts in the middle are kept, but one after a final separator is not: "a,,b" gives
    // three parts, "a," gives one, and an empty text none.
    return parts;
}

}  // namespace

TEST(HostProgram, PrintsTheLongVersion) {
    const HostRun run = runHost({"-e", "Orvitane_Version( \"long\" )"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Orvitane 1.1\n");
}

TEST(HostProgram, JsonLinesCarryTheLastError) {
    const HostRun run =
        runHost({"--json", "-e", "Orvitane_Connect( \"PRN-0001\" ; \"extra\" )", "-e", "Orvitane_Version( \"long\" )",
                 "-e", "Orvitane_Get( \"inlineDocumentation\" )", "-e", "Orvitane_Set( \"urlScheme\" ; \"fmp\" )", "-e",
                 "Orvitane_Get( \"urlScheme\" )", "-e", "Orvitane Disconnect( 12 ; 13 )"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = jsonLines(run.out);
    // One init line and six calls.
    ASSERT_EQ(lines.size(), 7u) << run.out;
    EXPECT_EQ(lines[0], nlohmann::json({{"init", 57}}));

    // The rows depend on their order, since lastError carries over: the Set in the fourth row
    // succeeds with "0" yet still shows the -4 left by the call before it.
    const struct {
        const char* call;
        const char* result;
        int lastError;
    } expected[] = {
        {"Orvitane_Connect( \"PRN-0001\" ; \"extra\" )", "?", -50},
        {"Orvitane_Version( \"long\" )", "Orvitane 1.1", -50},  // Version leaves it as it is
        {"Orvitane_Get( \"inlineDocumentation\" )", "?", -4},
        {"Orvitane_Set( \"urlScheme\" ; \"fmp\" )", "0", -4},
        {"Orvitane_Get( \"urlScheme\" )", "fmp", 0},   // a successful Get resets it
        {"Orvitane Disconnect( 12 ; 13 )", "?", -50},  // the script step
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& line = lines[i + 1];
        EXPECT_EQ(line.value("call", ""), expected[i].call);
        EXPECT_EQ(line.value("result", ""), expected[i].result) << expected[i].call;
        // Checked before get<int>(), which would throw on a text and silently cut a fraction.
        ASSERT_TRUE(line.at("lastError").is_number_integer()) << line.dump();
        EXPECT_EQ(line.at("lastError").get<int>(), expected[i].lastError) << expected[i].call;
        EXPECT_TRUE(line.at("lastErrorMessage").is_string()) << line.dump();
    }
    EXPECT_EQ(lines[1].value("lastErrorMessage", ""), "Plug-in got wrong parameters");
    EXPECT_EQ(lines[3].value("lastErrorMessage", ""), "Not implemented");
    EXPECT_EQ(lines[5].value("lastErrorMessage", ""), "No error");
}

TEST(HostProgram, InitAcceptsHostVersions50To255) {
    // The cases sit on both sides of each limit: 49 and 50, 255 and 256.
    const struct {
        const char* version;
        int answer;
        int status;
    } cases[] = {{"49", -1, 2}, {"50", 57, 0}, {"255", 57, 0}, {"256", -1, 2}};
    for (const auto& c : cases) {
        const HostRun run = runHost({"--json", "--host-version", c.version, "-e", "Orvitane_Version( \"long\" )"});
        EXPECT_EQ(run.status, c.status) << c.version << ": " << run.err;
        const auto lines = jsonLines(run.out);
        ASSERT_FALSE(lines.empty()) << c.version;
        EXPECT_EQ(lines[0], nlohmann::json({{"init", c.answer}})) << c.version;
        // A refused init evaluates nothing.
        EXPECT_EQ(lines.size(), c.answer == 57 ? 2u : 1u) << c.version;
    }
}

TEST(HostProgram, RegisteredFunctionsAndSteps) {
    const std::vector<int> functionIds = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const std::vector<int> stepIds = {203, 204, 206, 207, 208, 209, 210, 211, 212, 213};
    // The functions are the same for both versions, but the script steps are registered for 57 and
    // not for 56.
    for (const char* version : {"57", "56"}) {
        const HostRun run = runHost({"--json", "--host-version", version, "-e", "Host_Registered()"});
        EXPECT_EQ(run.status, 0) << run.err;
        const auto lines = jsonLines(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        std::vector<int> functions, steps;
        // Entries are separated by carriage returns and their four fields by tabs: kind, id, name
        // and definition.
        for (const auto& entry : split(lines[1].value("result", ""), '\r')) {
            const auto fields = split(entry, '\t');
            ASSERT_EQ(fields.size(), 4u) << entry;
            const int id = std::stoi(fields[1]);
            if (fields[0] == "function") {
                functions.push_back(id);
                // The name is the prototype up to its "(".
                EXPECT_EQ(fields[2], fields[3].substr(0, fields[3].find('('))) << entry;
                if (id == 5) {
                    EXPECT_EQ(fields[3], "Orvitane_Get( selector ; { option { ; additionalData } } )");
                }
            } else {
                ASSERT_EQ(fields[0], "step") << entry;
                steps.push_back(id);
                if (id == 207) {
                    EXPECT_EQ(fields[2], "Orvitane Connect");
                    EXPECT_NE(fields[3].find("label=\"deviceName\""), std::string::npos) << entry;
                }
            }
        }
        // Sorting makes the order of registration irrelevant, while an id registered twice still
        // fails, because the vectors keep duplicates.
        std::sort(functions.begin(), functions.end());
        std::sort(steps.begin(), steps.end());
        EXPECT_EQ(functions, functionIds) << version;
        EXPECT_EQ(steps, std::string(version) == "57" ? stepIds : std::vector<int>{}) << version;
    }
}

TEST(HostProgram, GetStringAnswersTheIdentityTexts) {
    const HostRun run = runHost({"-e", "Host_GetString( 128 )", "-e", "Host_GetString( 128 ; 5 )", "-e",
                                 "Host_GetString( 131 )", "-e", "Host_GetString( 130 )"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The second argument is a buffer size that includes the terminator: 5 leaves room for four
    // characters, so "Orvitane" becomes "Orvi". String 130 is empty and still prints its line.
    EXPECT_EQ(run.out, "Orvitane\nOrvi\nORVT1YnYYnn\n\n");
}

TEST(HostProgram, MalformedLineIsReportedAndTheNextLineRuns) {
    // mkstemp writes the final name into this array, so it has to be a modifiable buffer, not a
    // pointer to a literal.
    char path[] = "/tmp/e2e_host_calls_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string calls =
        "Orvitane_Version( \"short\" )\n"
        "Orvitane_Version( \"long\" \n"
        "Orvitane_Version( \"long\" )\n";
    // The file must be complete before the host opens it; a short write would otherwise look like
    // a missing call.
    ASSERT_EQ(write(fd, calls.data(), calls.size()), static_cast<ssize_t>(calls.size()));
    close(fd);
    const HostRun run = runHost({path});
    std::remove(path);
    // The bad line decides the exit status although the lines around it both ran.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "1.1\nOrvitane 1.1\n");
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("line 1"), std::string::npos) << run.err;
}

// The run ends while the printer's reconnect is at work on the main thread,
// nested in run-loop frames of its own: the host still exits, within a
// second of its last call (measured against the same calls with nothing
// pending), for final waits across the reconnect's whole cycle.
TEST(HostProgram, ExitsPromptlyWhateverThePrinterReconnectIsDoing) {
    // Without replug the list keeps the same waits and leaves out only the detach and attach, so
    // it can serve as the control run.
    auto calls = [](int finalWait, bool replug) {
        std::vector<std::string> args = {"--sim", "-e", "Orvitane_Connect( \"PRN-0001\" )"};
        if (replug) args.insert(args.end(), {"-e", "Sim_PrinterDetach( \"PRN-0001\" )"});
        args.insert(args.end(), {"-e", "Host_Wait( 60 )"});
        if (replug) args.insert(args.end(), {"-e", "Sim_PrinterAttach( \"PRN-0001\" )"});
        args.insert(args.end(), {"-e", "Host_Wait( " + std::to_string(finalWait) + " )"});
        return args;
    };
    const HostRun control = runHost(calls(480, false));
    ASSERT_EQ(control.status, 0) << control.err;
    // Five runs in steps of 20 ms, from 440 to 520, let the exit fall at different points of the
    // reconnect.
    for (int finalWait = 440; finalWait <= 520; finalWait += 20) {
        const HostRun run = runHost(calls(finalWait, true));
        EXPECT_EQ(run.status, 0) << finalWait << ": " << run.err;
        EXPECT_EQ(run.out, "0\n1\n1\n1\n1\n") << finalWait;
        // The last term evens out the different waits: a run with 440 sleeps 40 ms less than the
        // control with 480, so 0.04 s is added before comparing.
        EXPECT_LT(run.seconds - control.seconds + (480 - finalWait) / 1000.0, 1.0) << finalWait;
    }
}

// A container's file name is not its data, however long the name: a PNG of
// well under 100 bytes (written by libpng) under a 100-character name reaches
// the printer as the image, as it does under a short name; taken as data,
// the name would fail the image check with -50.
TEST(HostProgram, AContainersLongFileNameIsNotItsData) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 1;
    image.height = 1;
    image.format = PNG_FORMAT_GRAY;
    const png_byte pixel = 0x80;
    std::vector<png_byte> png(256);
    // Holds the capacity going in and the number of bytes written coming out; the buffer is then
    // cut to that length.
    png_alloc_size_t size = png.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, &pixel, 0, nullptr));
    png.resize(size);
    // The data has to be shorter than the long file name, or the test would not cover the case it
    // is meant for.
    ASSERT_LT(png.size(), 100u);

    char folder[] = "/tmp/e2e_host_files_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // 96 letters and ".png" make exactly 100 characters, not counting the folder.
    const std::string longName = std::string(folder) + "/" + std::string(96, 'n') + ".png";
    const std::string shortName = std::string(folder) + "/x.png";
    // Each stream is a temporary that closes at the end of its statement, so both files are fully
    // written before the host starts.
    for (const std::string& path : {longName, shortName})
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const HostRun run =
        runHost({"--sim", "--out", folder}, {"Orvitane_Connect( \"PRN-0001\" )",
                                             "Orvitane_PrintImage( \"PRN-0001\" ; File( \"" + shortName + "\" ) )",
                                             "Orvitane_PrintImage( \"PRN-0001\" ; File( \"" + longName + "\" ) )"});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const HostLines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 3u) << run.out;
    // The short name is the reference. Only -50 is ruled out for it, and the long name must then
    // give the same result and error.
    EXPECT_NE(errorOf(lines.calls[1]), -50) << lines.calls[1].dump();
    EXPECT_EQ(lines.calls[2].value("result", ""), lines.calls[1].value("result", "")) << lines.calls[2].dump();
    EXPECT_EQ(errorOf(lines.calls[2]), errorOf(lines.calls[1])) << lines.calls[2].dump();
}

// After the plug-in's shutdown a device event opens no script URL and starts
// no script; before it, the same event does.
TEST(HostProgram, NoScriptStartsAfterShutdown) {
    // Two scans test the shutdown: the one with a delay of 200 is already scheduled when
    // Host_Shutdown runs, and "2" is requested only afterwards. The first scan, "111", proves that
    // the event was set up at all.
    const std::vector<std::string> calls = {
        "Orvitane_Set( \"urlScheme\" ; \"fmp\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Orvitane_SetScriptEvent( \"VardaOmnira\" ; \"onBarcodeRead\" ; \"OnScan\" )",
        "Sim_SledScan( \"111\" ; 100 )",
        "Host_Wait( 600 )",
        "Sim_SledScan( \"4006381333931\" ; 200 )",
        "Host_Shutdown()",
        "Host_Wait( 1000 )",
        "Sim_SledScan( \"2\" ; 100 )",
        "Host_Wait( 500 )",
    };
    // The fmp scheme is declared openable here and chosen by the first call, so the script is
    // started through a URL and no script line is expected.
    const HostRun run = runHost({"--sim", "--open-schemes", "fmp"}, calls);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> urls;
    for (const auto& line : jsonLines(run.out))
        if (line.contains("url")) urls.push_back(line.value("url", ""));
    // A URL from either later scan would raise this count.
    ASSERT_EQ(urls.size(), 1u) << run.out;
    // rfind with position 0 matches only at the very start, which makes this a prefix test.
    EXPECT_EQ(urls[0].rfind("fmp://~/Demo.fmp12?script=OnScan&param=", 0), 0u) << urls[0];
    EXPECT_NE(urls[0].find("111"), std::string::npos) << urls[0];
    EXPECT_TRUE(linesOf(run.out).scripts.empty()) << run.out;
}
