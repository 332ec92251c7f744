#include "Host/SimReader.h"

#include <chrono>
#include <cmath>

#include "Dispatch/Dispatch.h"
#include "Reader/ReaderSimulator.h"

namespace host {
namespace {

constexpr double kMaxDelayMilliseconds = 10 * 60 * 1000;
constexpr double kMaxRequests = 1000000;

using Readers = std::vector<std::shared_ptr<sim::ReaderSimulator>>;

bool checkCount(const CalcCall& call, std::size_t min, std::size_t max, std::string& problem) {
    if (call.arguments.size() >= min && call.arguments.size() <= max) return true;
    problem = call.name + " takes " + std::to_string(min) + " to " + std::to_string(max) + " parameters";
    return false;
}

// A text argument; a number or boolean counts by its text form.
bool textAt(const CalcCall& call, std::size_t index, std::string& text, std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    for (const CalcTerm& term : argument.terms) {
        if (term.kind == CalcTerm::Kind::File) {
            problem = call.name + ": parameter " + std::to_string(index + 1) + " must be a text";
            return false;
        }
    }
    text = argumentAsText(argument);
    return true;
}

// The single term of an argument when it is a whole number within [0, max].
bool wholeNumberAt(const CalcCall& call, std::size_t index, double max, double& value, std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    if (argument.terms.size() != 1 || argument.terms[0].kind != CalcTerm::Kind::Number ||
        std::floor(argument.terms[0].number) != argument.terms[0].number || argument.terms[0].number < 0 ||
        argument.terms[0].number > max) {
        problem = call.name + ": parameter " + std::to_string(index + 1) + " must be a whole number from 0 to " +
                  termAsText({CalcTerm::Kind::Number, {}, max});
        return false;
    }
    value = argument.terms[0].number;
    return true;
}

// The delay in milliseconds at `index`, or none given.
bool delayAt(const CalcCall& call, std::size_t index, Dispatch::Duration& delay, std::string& problem) {
    delay = Dispatch::Duration::zero();
    if (call.arguments.size() <= index) return true;
    double ms = 0;
    if (!wholeNumberAt(call, index, kMaxDelayMilliseconds, ms, problem)) return false;
    delay = std::chrono::milliseconds(static_cast<long long>(ms));
    return true;
}

// The simulated reader named by the first argument.
std::shared_ptr<sim::ReaderSimulator> readerAt(const Readers& readers, const CalcCall& call, std::string& problem) {
    std::string serial;
    if (!textAt(call, 0, serial, problem)) return nullptr;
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
        if (c == '\r' || c == '\n') {
            if (!current.empty()) epcs.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) epcs.push_back(current);
    return epcs;
}

HostCallAnswer done(const std::string& problem) {
    if (!problem.empty()) return {"", problem};
    return {"1", ""};
}

// Sim_TagsEnter and Sim_TagsLeave.
HostCall fieldCall(const Readers& readers, bool enter) {
    return [readers, enter](const CalcCall& call) {
        std::string problem, text;
        Dispatch::Duration delay{};
        if (!checkCount(call, 2, 3, problem)) return done(problem);
        auto reader = readerAt(readers, call, problem);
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
        if (!reader || !delayAt(call, 1, delay, problem)) return done(problem);
        if (attach)
            reader->attach(delay);
        else
            reader->detach(delay);
        return done(problem);
    };
}

}  // namespace

void addReaderCalls(HostSession& session, Readers readers) {
    session.addHostCall("Sim_TagsEnter", fieldCall(readers, true));
    session.addHostCall("Sim_TagsLeave", fieldCall(readers, false));
    session.addHostCall("Sim_ReaderDetach", linkCall(readers, false));
    session.addHostCall("Sim_ReaderAttach", linkCall(readers, true));
    session.addHostCall("Sim_ReaderSilent", [readers](const CalcCall& call) {
        std::string problem;
        double requests = 0;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto reader = readerAt(readers, call, problem);
        if (reader && wholeNumberAt(call, 1, kMaxRequests, requests, problem))
            reader->silent(static_cast<int>(requests));
        return done(problem);
    });
}

}  // namespace host
