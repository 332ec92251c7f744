/*
 * Registers the host calls that move tags in and out of a simulated reader's field, connect and
 * disconnect the reader, and change how it answers. Each handler checks the argument count, finds
 * the reader by the serial number in argument 0, reads the remaining arguments and only then acts
 * on the reader. One string, problem, is handed through these steps and on to done, so a step that
 * fails ends the call with its own message.
 */
#include "Simulator/Host/SimReader.h"

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Host/SimCallArguments.h"
#include "Simulator/Reader/ReaderSimulator.h"

namespace host {
namespace {

// Upper limit for the count in Sim_ReaderSilent; it fits a 32-bit int, so the cast made there
// loses nothing.
constexpr double kMaxRequests = 1000000;

using Readers = std::vector<std::shared_ptr<sim::ReaderSimulator>>;

// The simulated reader named by the first argument.
std::shared_ptr<sim::ReaderSimulator> readerAt(const Readers& readers, const CalcCall& call, std::string& problem) {
    std::string serial;
    if (!textAt(call, 0, serial, problem)) return nullptr;
    // The comparison is exact, including letter case, and the first match wins.
    for (const auto& reader : readers)
        if (reader->config().serialNumber == serial) return reader;
    problem = call.name + ": no simulated reader \"" + serial + "\" (start orvitane-host with --sim)";
    return nullptr;
}

// The EPCs of a "\r" list; empty entries are skipped.
std::vector<std::string> epcList(const std::string& text) {
    std::vector<std::string> epcs;
    std::string current;
    for (char c : text) {
        // CR and LF each end an entry, so "\r\n" makes an empty one that is dropped: "E2\r\nE3"
        // gives E2 and E3. Repeated EPCs are kept.
        if (c == '\r' || c == '\n') {
            if (!current.empty()) epcs.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last entry usually has no separator after it and would be lost without this step.
    if (!current.empty()) epcs.push_back(current);
    return epcs;
}

// Sim_TagsEnter and Sim_TagsLeave.
HostCall fieldCall(const Readers& readers, bool enter) {
    // The list is captured by value because the handler outlives this function's reference
    // parameter; the copied shared pointers also keep the readers alive.
    return [readers, enter](const CalcCall& call) {
        std::string problem, text;
        Dispatch::Duration delay{};
        if (!checkCount(call, 2, 3, problem)) return done(problem);
        auto reader = readerAt(readers, call, problem);
        // Evaluation stops at the first failure, so the text is read only once a reader is found.
        if (!reader || !textAt(call, 1, text, problem) || !delayAt(call, 2, delay, problem)) return done(problem);
        const std::vector<std::string> epcs = epcList(text);
        const bool accepted = enter ? reader->tagsEnter(epcs, delay) : reader->tagsLeave(epcs, delay);
        if (!accepted) problem = call.name + ": every EPC must be 1 to 64 bytes of hexadecimal digits";
        return done(problem);
    };
}

// Sim_ReaderDetach and Sim_ReaderAttach.
HostCall linkCall(const Readers& readers, bool attach) {
    return [readers, attach](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!checkCount(call, 1, 2, problem)) return done(problem);
        auto reader = readerAt(readers, call, problem);
        // With no EPC list in these calls, the delay is argument 1 here, not 2.
        if (!reader || !delayAt(call, 1, delay, problem)) return done(problem);
        if (attach) reader->attach(delay);
        else reader->detach(delay);
        return done(problem);
    };
}

}  // namespace

void addReaderCalls(HostSession& session, Readers readers) {
    session.addHostCall("Sim_TagsEnter", fieldCall(readers, true));
    session.addHostCall("Sim_TagsLeave", fieldCall(readers, false));
    session.addHostCall("Sim_ReaderDetach", linkCall(readers, false));
    session.addHostCall("Sim_ReaderAttach", linkCall(readers, true));
    session.addHostCall("Sim_ReaderFullField", [readers](const CalcCall& call) {
        std::string problem;
        bool on = false;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto reader = readerAt(readers, call, problem);
        // Takes no delay; when the reader or the flag cannot be had, the setting stays as it was.
        if (reader && flagAt(call, 1, on, problem)) reader->setFullField(on);
        return done(problem);
    });
    session.addHostCall("Sim_ReaderSilent", [readers](const CalcCall& call) {
        std::string problem;
        double requests = 0;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto reader = readerAt(readers, call, problem);
        if (reader && wholeNumberAt(call, 1, 0, kMaxRequests, requests, problem))
            reader->silent(static_cast<int>(requests));
        return done(problem);
    });
}

}  // namespace host
