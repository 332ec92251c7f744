// orvitane-host --sim with the simulated qRF mini reader QRF-0001, on real
// time: tags entering and leaving its field, driven by the Sim_ calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

struct HostRun {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
    double seconds = 0;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs orvitane-host on the plug-in under test with one -e per call; the
// program gets 30 s of real time before it is killed and the test fails.
HostRun runHost(std::vector<std::string> options, const std::vector<std::string>& calls) {
    std::vector<std::string> args{ORVITANE_HOST_BINARY, "--plugin", ORVITANE_PLUGIN_FILE, "--json"};
    args.insert(args.end(), options.begin(), options.end());
    for (const auto& call : calls) args.insert(args.end(), {"-e", call});
    char outPath[] = "/tmp/e2e_reader_out_XXXXXX";
    char errPath[] = "/tmp/e2e_reader_err_XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    HostRun run;
    if (outFd < 0 || errFd < 0) {
        ADD_FAILURE() << "cannot make output files";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
    } else {
        const auto deadline = start + std::chrono::seconds(30);
        int wstatus = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "orvitane-host did not finish within 30 s";
        } else if (WIFEXITED(wstatus)) {
            run.status = WEXITSTATUS(wstatus);
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    std::remove(outPath);
    std::remove(errPath);
    return run;
}

// The JSON lines of the run: the call lines and the script lines apart.
struct Lines {
    std::vector<nlohmann::json> calls;
    std::vector<nlohmann::json> scripts;
};
Lines linesOf(const std::string& out) {
    Lines lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
        if (j.contains("call")) lines.calls.push_back(j);
        if (j.contains("script")) lines.scripts.push_back(j);
    }
    return lines;
}

std::string resultOf(const nlohmann::json& line) { return line.value("result", "<none>"); }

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
std::vector<std::string> eventsOf(const Lines& lines) {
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
    const HostRun run = runHost({"--sim"}, {
        "Orvitane_Get( \"devices\" )",                                   // 0
        "Orvitane_Connect( \"QRF-0001\" )",                              // 1
        "Orvitane_Get( \"firmwareVersion\" ; \"QRF-0001\" )",            // 2
        "Orvitane_Get( \"softwareVersion\" ; \"QRF-0001\" )",            // 3
        "Orvitane_SetScriptEvent( \"QRF-0001\" ; \"onTagAttach\" ; \"In\" )",
        "Orvitane_SetScriptEvent( \"QRF-0001\" ; \"onTagDetach\" ; \"Out\" )",
        "Sim_TagsEnter( \"QRF-0001\" ; \"E20034¶E20035¶E20034\" )",      // 6
        "Host_Wait( 400 )",
        "Orvitane_Read( \"QRF-0001\" ; \"Single\" )",                    // 8
        "Orvitane_Read( \"QRF-0001\" ; \"Multiple\" )",                  // 9
        "Orvitane_Read( \"QRF-0001\" ; \"Unique\" )",                    // 10
        "Orvitane_Read( \"QRF-0001\" ; \"Last\" )",                      // 11
        "Orvitane_Set( \"reportDuplicates\" ; \"QRF-0001\" ; False )",
        "Sim_TagsLeave( \"QRF-0001\" ; \"E20035\" )",                    // 13
        "Sim_TagsEnter( \"QRF-0001\" ; \"E20035\" ; 300 )",
        "Host_Wait( 700 )",
        // A silent reader: the watchdog reopens the session after 1.7 s.
        "Sim_ReaderSilent( \"QRF-0001\" ; 1 )",                          // 16
        "Sim_TagsEnter( \"QRF-0001\" ; \"AB01\" )",
        "Host_Wait( 2500 )",
        // Detached and attached again: the reconnect takes the reader back.
        "Sim_ReaderDetach( \"QRF-0001\" )",                              // 19
        "Host_Wait( 300 )",
        "Orvitane_Get( \"connectedDevices\" )",                          // 21
        "Sim_TagsLeave( \"QRF-0001\" ; \"AB01\" )",
        "Sim_ReaderAttach( \"QRF-0001\" )",
        "Host_Wait( 1200 )",
        "Orvitane_Get( \"connectedDevices\" )",                          // 25
        "Orvitane_Disconnect( \"QRF-0001\" )",                           // 26
    });
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines lines = linesOf(run.out);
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
    EXPECT_EQ(eventsOf(lines), (Tags{"In e20034", "In e20034", "In e20035", "Out e20035", "In e20035",
                                     "In ab01", "Out ab01"}));
}

TEST(ReaderHost, FirmwareRightAfterConnectAndNoReconnectAfterDisconnect) {
    const HostRun run = runHost({"--sim"}, {
        "Orvitane_Connect( \"QRF-0001\" )",
        "Orvitane_Get( \"firmwareVersion\" ; \"QRF-0001\" )",            // 1
        "Sim_ReaderDetach( \"QRF-0001\" )",
        "Host_Wait( 300 )",
        "Orvitane_Disconnect( \"QRF-0001\" )",                           // 4
        "Sim_ReaderAttach( \"QRF-0001\" )",
        "Host_Wait( 1200 )",
        "Orvitane_Get( \"connectedDevices\" )",                          // 7
        "Orvitane_Connect( \"QRF-0001\" )",                              // 8
        "Orvitane_Get( \"firmwareVersion\" ; \"QRF-0001\" )",            // 9
        "Orvitane_Disconnect( \"QRF-0001\" )",
    });
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines lines = linesOf(run.out);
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
    const HostRun run = runHost({"--sim"}, {
        "Sim_TagsEnter( \"QRF-0009\" ; \"AB01\" )",
        "Sim_TagsEnter( \"QRF-0001\" ; \"XY\" )",
        "Sim_ReaderSilent( \"QRF-0001\" ; 2 )",
    });
    EXPECT_EQ(run.status, 1);  // lines that answered "?"
    const Lines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 3u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[0]), "?");
    EXPECT_EQ(resultOf(lines.calls[1]), "?");
    EXPECT_EQ(resultOf(lines.calls[2]), "1");
    EXPECT_NE(run.err.find("QRF-0009"), std::string::npos) << run.err;
}
