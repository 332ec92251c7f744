// orvitane-host --sim with the simulated sled, on real time: a person with
// a sled and the read dialog, driven by the Sim_ calls.
#include <algorithm>
#include <utility>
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
    char outPath[] = "/tmp/e2e_sled_out_XXXXXX";
    char errPath[] = "/tmp/e2e_sled_err_XXXXXX";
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

// The "data" of every dictionary of a JSON payload.
std::vector<std::string> barcodesIn(const std::string& payload) {
    std::vector<std::string> data;
    auto parsed = nlohmann::json::parse(payload, nullptr, false);
    if (parsed.is_discarded()) return {"<not JSON: " + payload + ">"};
    for (const auto& item : parsed)
        for (const auto& dictionary : item) data.push_back(dictionary.value("data", "<none>"));
    return data;
}

using Codes = std::vector<std::string>;

}  // namespace

TEST(SledHost, ConnectsReadsInEveryModeRunsTheScriptAndDisconnects) {
    const HostRun run = runHost({"--sim"}, {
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
        "Orvitane_Disconnect( \"VardaOmnira\" )",                       // 20
        "Orvitane_Get( \"connectedDevices\" )",                         // 21
    });
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 22u) << run.out;

    // The sled is one entry of the list of every simulated device.
    {
        std::vector<std::string> devices;
        std::string entry;
        for (char c : resultOf(lines.calls[0]) + "\r") {
            if (c == '\r') devices.push_back(std::exchange(entry, {}));
            else entry += c;
        }
        EXPECT_NE(std::find(devices.begin(), devices.end(), "VardaOmnira"), devices.end())
            << resultOf(lines.calls[0]);
    }
    EXPECT_EQ(resultOf(lines.calls[1]), "0");
    EXPECT_EQ(resultOf(lines.calls[2]).rfind("5.60", 0), 0u) << lines.calls[2].dump();
    EXPECT_EQ(resultOf(lines.calls[3]), "202");
    EXPECT_EQ(resultOf(lines.calls[4]), "1");
    EXPECT_EQ(nlohmann::json::parse(resultOf(lines.calls[5])),
              nlohmann::json::parse(R"([[{"barcodeType": "EAN13", "data": "4006381333931", "type": "barcode"}]])"));
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[10])), (Codes{"111", "96385074", "111"}));
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[15])), (Codes{"111", "222"}));
    EXPECT_EQ(resultOf(lines.calls[16]), resultOf(lines.calls[15]));
    EXPECT_EQ(resultOf(lines.calls[17]), "0");
    EXPECT_EQ(resultOf(lines.calls[20]), "0");
    EXPECT_EQ(resultOf(lines.calls[21]), "");

    ASSERT_EQ(lines.scripts.size(), 1u) << run.out;
    EXPECT_EQ(lines.scripts[0].value("script", ""), "OnScan");
    EXPECT_EQ(lines.scripts[0].value("file", ""), "Demo");
    EXPECT_EQ(barcodesIn(lines.scripts[0].value("param", "")), (Codes{"5901234123457"}));
}

TEST(SledHost, SurvivesDetachAndAttach) {
    const HostRun run = runHost({"--sim"}, {
        "Orvitane_Connect( \"VardaOmnira\" )",
        "Sim_SledDetach()",
        "Host_Wait( 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Barcode\" )",  // 3
        "Sim_SledAttach()",
        "Host_Wait( 1500 )",
        "Sim_SledScan( \"999\" ; 300 )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Barcode\" )",  // 7
        "Orvitane_Disconnect( \"VardaOmnira\" )",
    });
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 9u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[3]), "?");
    EXPECT_EQ(lines.calls[3].value("lastError", 0), -80);
    EXPECT_EQ(lines.calls[3].value("lastErrorMessage", ""), "No device connected");
    EXPECT_EQ(barcodesIn(resultOf(lines.calls[7])), (Codes{"999"}));
    EXPECT_EQ(resultOf(lines.calls[8]), "0");
}

TEST(SledHost, WithoutSledNothingHangs) {
    const HostRun run = runHost({}, {
        "Orvitane_Get( \"devices\" )",
        "Orvitane_Read( \"VardaOmnira\" ; \"Single\" ; \"Barcode\" )",
        "Sim_SledScan( \"111\" )",
        "Orvitane_Connect( \"VardaOmnira\" )",
    });
    EXPECT_EQ(run.status, 1) << "the Sim_ call without a sled is an error line";
    const Lines lines = linesOf(run.out);
    ASSERT_EQ(lines.calls.size(), 4u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[0]), "");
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
