#pragma once
// One run of the host program: sends init, evaluates the calls line by line
// on the calling thread, writes each result (plain text or JSON lines),
// reports script starts and opened URLs, and sends shutdown at the end.
//
// Besides the plug-in's registered functions and script steps it answers the
// host's own calls:
//   Host_GetString( id { ; size } )   the get-string message (size default 256)
//   Host_Idle( level { ; count } )    count idle messages (default 1)
//   Host_Wait( milliseconds )         waits, sending idle level 0 every 50 ms
//   Host_Registered()                 the registered functions and steps
//   Host_Shutdown()                   the shutdown message
// More host calls (the simulators' Sim_ calls) can be added by name.
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/FMX/FMX.h"
#include "Simulator/Host/CalcParser.h"
#include "Simulator/Host/HostRuntime.h"

namespace host {

// One line to evaluate and where it came from, for messages.
struct SourceLine {
    std::string origin;      // "-e" or a file path
    std::size_t number = 0;  // 1-based
    std::string text;
};

// The answer of a host call: the result text, or a problem (the call then
// answers "?" and the problem goes to standard error).
struct HostCallAnswer {
    std::string result;
    std::string problem;
};
using HostCall = std::function<HostCallAnswer(const CalcCall&)>;

// Turns the parsed arguments into host values: texts, numbers, booleans and
// file containers (read here). Answers false with a message in `problem`.
bool buildParameters(const CalcCall& call, fmx::DataVect& parameters, std::string& problem);

class HostSession {
public:
    HostSession(HostRuntime& runtime, bool json, std::ostream& out, std::ostream& err);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    void addHostCall(const std::string& name, HostCall call);
    // Runs after each call of a registered function or script step, on the
    // calling thread, before its result is written (the simulated printers
    // tear off their receipts here).
    using CallObserver = std::function<void(const CalcCall& call, const std::string& result)>;
    void addCallObserver(CallObserver observer);

    // Init, every line, shutdown. Answers the exit status: 2 when the init
    // answer is not 57, 1 when a line could not be evaluated, else 0.
    int run(const std::vector<SourceLine>& lines);

    // The text of Host_Registered(): one line per registration, in the order
    // they were made, fields separated by tabs (kind, id, name, prototype or
    // definition), lines joined with a carriage return.
    static std::string registeredListing(const std::vector<Registration>& registrations);

private:
    bool evaluate(const SourceLine& line);
    HostCallAnswer callHost(const CalcCall& call, bool& isHostCall);
    void reportCall(const std::string& text, const std::string& result);
    void reportScript(const std::string& script, const std::string& file, const std::string& param);
    void reportURL(const std::string& url);
    void reportProblem(const SourceLine& line, const std::string& problem, std::size_t column = 0);
    void writeOut(const std::string& line);
    void writeErr(const std::string& line);

    HostRuntime& runtime_;
    bool json_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex outputMutex_;  // script starts come from the calling thread, URLs from the main thread
    std::map<std::string, HostCall> hostCalls_;
    std::vector<CallObserver> callObservers_;
};

// Runs the main queue on the calling thread (which becomes the main thread)
// while `work` runs on a new calling thread; answers what `work` answers once
// it has finished and the main queue has stopped.
int runWithMainQueue(const std::function<int()>& work);

}  // namespace host
