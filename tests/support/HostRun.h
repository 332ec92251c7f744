#pragma once
// HostRun: runs the orvitane-host program on the plug-in under test, on real
// time, for the end-to-end tests.
//
//   const HostRun run = runHost({"-e", "Orvitane_Version( \"long\" )"});
//   const HostRun run = runHost({"--sim"}, {"Orvitane_Get( \"devices\" )"});
//   const HostLines lines = linesOf(run.out);   // --json output, split up
//
// The program reads /dev/null as its standard input; its standard output and
// error are collected in full. It gets 30 s of real time before it is killed
// and the test fails.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct HostRun {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
    double seconds = 0;      // real time from start to exit
    long peakKilobytes = 0;  // the program's largest resident set (0 when it was killed)
    // For each line of `out`, the real time from the start at which it was
    // seen (looked for every 5 ms; the host writes each line as it is done).
    std::vector<double> lineSeconds;
};

// orvitane-host --plugin <plug-in> followed by args, as they are.
HostRun runHost(std::vector<std::string> args);

// orvitane-host --plugin <plug-in> --json, then the options, then one -e per call.
HostRun runHost(const std::vector<std::string>& options, const std::vector<std::string>& calls);

// The whole file at path; empty when it cannot be read.
std::string slurp(const std::string& path);

// Every line of a --json output; a line that is not JSON fails the test.
std::vector<nlohmann::json> jsonLines(const std::string& out);

// The call lines and the script lines of a --json output, apart.
struct HostLines {
    std::vector<nlohmann::json> calls;
    std::vector<nlohmann::json> scripts;
    std::vector<double> callSeconds;  // when each call line was seen (linesOf a run only)
};
HostLines linesOf(const std::string& out);
HostLines linesOf(const HostRun& run);

// A call line's result ("<none>" without one) and last error (1 without one).
std::string resultOf(const nlohmann::json& line);
int errorOf(const nlohmann::json& line);
// A call line's result read as JSON (a discarded value when it is not JSON).
nlohmann::json payloadOf(const nlohmann::json& line);
