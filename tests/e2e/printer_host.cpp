// orvitane-host --sim with the simulated receipt printer PRN-0001, on real
// time: listing, connect, status, text with the font settings, the receipts
// written for each print call, paper out, a drop with its reconnect, and
// disconnect.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct HostRun {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::vector<nlohmann::json> calls;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder for one run's receipts.
fs::path freshFolder(const std::string& name) {
    std::string leaf = "e2e_printer_";
    leaf.append(name).append("_").append(std::to_string(getpid()));
    const fs::path folder = fs::temp_directory_path() / leaf;
    fs::remove_all(folder);
    return folder;
}

// Runs orvitane-host --sim --json --out FOLDER with one -e per call; the
// program gets 30 s of real time before it is killed and the test fails.
HostRun runHost(const fs::path& folder, const std::vector<std::string>& calls) {
    std::vector<std::string> args{ORVITANE_HOST_BINARY, "--plugin", ORVITANE_PLUGIN_FILE, "--json", "--sim",
                                  "--out", folder.string()};
    for (const auto& call : calls) {
        args.push_back("-e");
        args.push_back(call);
    }
    const fs::path outPath = folder.string() + ".out";
    const fs::path errPath = folder.string() + ".err";
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
        if (!j.is_discarded() && j.contains("call")) run.calls.push_back(j);
    }
    return run;
}

std::string resultOf(const nlohmann::json& line) { return line.value("result", "<none>"); }
long errorOf(const nlohmann::json& line) { return line.value("lastError", 1L); }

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
    const HostRun run = runHost(folder, {
        "Orvitane_Get( \"devices\" ; \"SelvoranPrinter\" )",                      // 0
        "Orvitane_Connect( \"PRN-0001\" )",                                       // 1
        "Orvitane_Get( \"status\" ; \"PRN-0001\" )",                              // 2
        "Orvitane_PrintText( \"PRN-0001\" ; \"Aé grüße ¶señor\" )",               // 3 -> 1
        "Orvitane_Set( \"fontType\" ; \"PRN-0001\" ; \"narrow\" )",
        "Orvitane_Set( \"fontWidth\" ; \"PRN-0001\" ; 1 )",
        "Orvitane_Set( \"fontHeight\" ; \"PRN-0001\" ; 2 )",
        "Orvitane_Set( \"fontAlignment\" ; \"PRN-0001\" ; \"right\" )",
        "Orvitane_Set( \"fontBold\" ; \"PRN-0001\" ; True )",
        "Orvitane_Set( \"fontUnderline\" ; \"PRN-0001\" ; True )",
        "Orvitane_Set( \"fontItalic\" ; \"PRN-0001\" ; True )",                  // 10
        "Orvitane_PrintText( \"PRN-0001\" ; \"styled\" )",                        // 11 -> 2
        "Orvitane_Get( \"fontSize\" ; \"PRN-0001\" )",                            // 12
        "Orvitane_Set( \"fontReset\" ; \"PRN-0001\" )",
        "Orvitane_Set( \"fontSize\" ; \"PRN-0001\" ; 1 )",
        "Orvitane_PrintText( \"PRN-0001\" ; \"held back\" ; \"buffer\" )",        // 15: nothing on paper yet
        "Orvitane_PrintText( \"PRN-0001\" ; \" and fed\" )",                      // 16 -> 3
        "Sim_PrinterStatus( \"PRN-0001\" ; \"StsNOPAPER\" )",
        "Orvitane_PrintText( \"PRN-0001\" ; \"no paper\" )",                      // 18
        "Sim_PrinterStatus( \"PRN-0001\" ; \"\" )",
        "Orvitane_PrintText( \"PRN-0001\" ; \"paper is back\" )",                 // 20 -> 4
        "Orvitane_PrintText( \"PRN-0001\" ; \"drawer\" & Char( 27 ) & \"p0\" )",  // 21
        "Orvitane_PrintCode( \"PRN-0001\" ; \"code128\" ; \"123\" )",             // 22
        "Sim_PrinterStatus( \"PRN-9999\" ; \"\" )",                               // 23
        "Orvitane_Disconnect( \"PRN-0001\" )",                                    // 24
    });
    // The unknown serial number is the one line that fails.
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("PRN-9999"), std::string::npos) << run.err;
    ASSERT_EQ(run.calls.size(), 25u) << run.out;
    EXPECT_EQ(resultOf(run.calls[0]), "PRN-0001");
    for (int i : {1, 2, 3, 11, 15, 16, 20, 24}) EXPECT_EQ(resultOf(run.calls[i]), "0") << run.calls[i].dump();
    EXPECT_EQ(resultOf(run.calls[12]), "1\r2");
    EXPECT_EQ(errorOf(run.calls[18]), -28);
    EXPECT_EQ(run.calls[18].value("lastErrorMessage", ""), "NO PAPER");
    EXPECT_EQ(errorOf(run.calls[21]), -35);
    EXPECT_EQ(errorOf(run.calls[22]), -53);
    EXPECT_EQ(resultOf(run.calls[23]), "?");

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
    const HostRun run = runHost(folder, {
        "Sim_PrinterModel( \"PRN-0001\" ; 523 )",                // 0
        "Orvitane_Connect( \"PRN-0001\" )",                      // 1
        "Sim_PrinterDetach( \"PRN-0001\" )",
        "Host_Wait( 200 )",
        "Orvitane_Get( \"connectedDevices\" )",                  // 4: away
        "Sim_PrinterAttach( \"PRN-0001\" )",
        "Host_Wait( 1200 )",
        "Orvitane_Get( \"status\" ; \"PRN-0001\" )",             // 7
        "Orvitane_PrintText( \"PRN-0001\" ; \"after the drop\" )",  // 8
        "Orvitane_Disconnect( \"PRN-0001\" )",                   // 9
        "Sim_PrinterDetach( \"PRN-0001\" )",
        "Host_Wait( 200 )",
        "Sim_PrinterAttach( \"PRN-0001\" )",
        "Host_Wait( 1200 )",
        "Orvitane_Get( \"connectedDevices\" )",                  // 14
        "Orvitane_Get( \"devices\" ; \"SelvoranPrinter\" )",     // 15
    });
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.calls.size(), 16u) << run.out;
    for (int i : {1, 7, 8, 9}) EXPECT_EQ(resultOf(run.calls[i]), "0") << run.calls[i].dump();
    EXPECT_EQ(resultOf(run.calls[0]), "1");
    EXPECT_EQ(resultOf(run.calls[4]), "");
    EXPECT_EQ(resultOf(run.calls[14]), "") << "not reconnected behind the script's back";
    EXPECT_EQ(resultOf(run.calls[15]), "PRN-0001");
    // The model chosen before the connect sets the paper: 576 dots.
    EXPECT_EQ(pngSize(receipt(folder, 1, ".png")).first, 576u);
    fs::remove_all(folder);
}
