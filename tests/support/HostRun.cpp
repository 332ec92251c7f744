/*
 * Runs the host as a child process that writes to temporary files, polls until it exits or the
 * deadline passes, then reads the files back. During polling a separate descriptor watches the
 * output file and notes when newlines appear. splitLines later matches those times to the parsed
 * lines by index, which is why jsonLines must keep one entry per line.
 */
#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

HostRun runHost(std::vector<std::string> args) {
    // Each insert goes to the front, so they stand in reverse: the result is binary, --plugin,
    // plug-in file, then the caller's args.
    args.insert(args.begin(), ORVITANE_PLUGIN_FILE);
    args.insert(args.begin(), "--plugin");
    args.insert(args.begin(), ORVITANE_HOST_BINARY);
    char outPath[] = "/tmp/e2e_host_out_XXXXXX";
    char errPath[] = "/tmp/e2e_host_err_XXXXXX";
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
    // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // null entry marks the end of the list.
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
        // Opened anew to get its own file offset; a duplicate of outFd would share the offset at
        // which the child writes.
        const int watch = open(outPath, O_RDONLY);
        auto seeLines = [&] {
            char chunk[4096];
            ssize_t n = 0;
            // Taken once per pass, so lines found together get the same time.
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            while (watch >= 0 && (n = read(watch, chunk, sizeof chunk)) > 0)
                for (ssize_t i = 0; i < n; ++i)
                    if (chunk[i] == '\n') run.lineSeconds.push_back(now);
        };
        rusage usage{};
        // With WNOHANG, wait4 returns 0 while the child runs. It also fills in the resource usage
        // of this one child when it reaps it.
        while ((done = wait4(pid, &wstatus, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < deadline) {
            seeLines();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Catches lines written between the last pass and the exit.
        seeLines();
        if (watch >= 0) close(watch);
        if (done == 0) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie stays behind; status keeps its -1.
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "orvitane-host did not finish within 30 s";
        } else if (WIFEXITED(wstatus)) {
            run.status = WEXITSTATUS(wstatus);
            run.peakKilobytes = usage.ru_maxrss;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    std::remove(outPath);
    std::remove(errPath);
    return run;
}

HostRun runHost(const std::vector<std::string>& options, const std::vector<std::string>& calls) {
    std::vector<std::string> args;
    args.push_back("--json");
    args.insert(args.end(), options.begin(), options.end());
    for (const auto& call : calls) {
        args.push_back("-e");
        args.push_back(call);
    }
    return runHost(std::move(args));
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
        // A discarded value is kept too, so that indices still match the lines of the output.
        lines.push_back(j);
    }
    return lines;
}

namespace {

// The lines of `out`; with `times`, the time each call line was seen.
HostLines splitLines(const std::string& out, const std::vector<double>* times, double end) {
    HostLines lines;
    const std::vector<nlohmann::json> all = jsonLines(out);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].contains("call")) {
            lines.calls.push_back(all[i]);
            // The index counts all lines, not just calls: a call after one script line takes
            // times[1]. A last line without a newline has no time of its own and gets the end of
            // the run.
            if (times) lines.callSeconds.push_back(i < times->size() ? (*times)[i] : end);
        }
        if (all[i].contains("script")) lines.scripts.push_back(all[i]);
    }
    return lines;
}

}  // namespace

HostLines linesOf(const std::string& out) { return splitLines(out, nullptr, 0); }

HostLines linesOf(const HostRun& run) { return splitLines(run.out, &run.lineSeconds, run.seconds); }

// value() throws when the line is not a JSON object, or when its result is not a string.
std::string resultOf(const nlohmann::json& line) { return line.value("result", "<none>"); }

int errorOf(const nlohmann::json& line) { return line.value("lastError", 1); }

nlohmann::json payloadOf(const nlohmann::json& line) { return nlohmann::json::parse(resultOf(line), nullptr, false); }
