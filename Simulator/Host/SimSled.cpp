#include "Host/SimSled.h"

#include <chrono>
#include <cmath>
#include <iostream>

#include "Dispatch/Dispatch.h"
#include "Sled/SledSimulator.h"
#include "UIKit/UISimulation.h"

namespace host {
namespace {

constexpr double kMaxDelayMilliseconds = 10 * 60 * 1000;

const char* const kNoSled = "no simulated sled is attached (start orvitane-host with --sim)";

bool checkCount(const CalcCall& call, std::size_t min, std::size_t max, std::string& problem) {
    if (call.arguments.size() >= min && call.arguments.size() <= max) return true;
    problem = call.name + " takes " + std::to_string(min) + " to " + std::to_string(max) + " parameters";
    return false;
}

// The single term of an argument when it is a whole number within [min, max].
bool wholeNumberAt(const CalcCall& call, std::size_t index, double min, double max, double& value,
                   std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    if (argument.terms.size() != 1 || argument.terms[0].kind != CalcTerm::Kind::Number ||
        std::floor(argument.terms[0].number) != argument.terms[0].number ||
        argument.terms[0].number < min || argument.terms[0].number > max) {
        problem = call.name + ": parameter " + std::to_string(index + 1) + " must be a whole number from " +
                  termAsText({CalcTerm::Kind::Number, {}, min}) + " to " +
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
    if (!wholeNumberAt(call, index, 0, kMaxDelayMilliseconds, ms, problem)) return false;
    delay = std::chrono::milliseconds(static_cast<long long>(ms));
    return true;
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

bool flagAt(const CalcCall& call, std::size_t index, bool& flag, std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    if (argument.terms.size() == 1) {
        const CalcTerm& term = argument.terms[0];
        if (term.kind == CalcTerm::Kind::Boolean) {
            flag = term.boolean;
            return true;
        }
        if (term.kind == CalcTerm::Kind::Number && (term.number == 0 || term.number == 1)) {
            flag = term.number == 1;
            return true;
        }
    }
    problem = call.name + ": parameter " + std::to_string(index + 1) + " must be True, False, 1 or 0";
    return false;
}

HostCallAnswer done(const std::string& problem) {
    if (!problem.empty()) return {"", problem};
    return {"1", ""};
}

}  // namespace

void addSledCalls(HostSession& session, std::shared_ptr<sim::SledSimulator> sled) {
    session.addHostCall("Sim_SledScan", [sled](const CalcCall& call) {
        std::string problem, data;
        Dispatch::Duration delay{};
        double type = sim::SledSimulator::kEan13;
        if (!sled) return done(kNoSled);
        if (checkCount(call, 1, 3, problem) && textAt(call, 0, data, problem) && delayAt(call, 1, delay, problem) &&
            (call.arguments.size() < 3 || wholeNumberAt(call, 2, 0, 255, type, problem)))
            sled->scan(data, static_cast<std::uint8_t>(type), delay);
        return done(problem);
    });
    session.addHostCall("Sim_SledButton", [sled](const CalcCall& call) {
        std::string problem;
        bool pressed = false;
        Dispatch::Duration delay{};
        if (!sled) return done(kNoSled);
        if (checkCount(call, 1, 2, problem) && flagAt(call, 0, pressed, problem) && delayAt(call, 1, delay, problem))
            sled->button(pressed, delay);
        return done(problem);
    });
    session.addHostCall("Sim_SledDetach", [sled](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!sled) return done(kNoSled);
        if (checkCount(call, 0, 1, problem) && delayAt(call, 0, delay, problem)) sled->detach(delay);
        return done(problem);
    });
    session.addHostCall("Sim_SledAttach", [sled](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!sled) return done(kNoSled);
        if (checkCount(call, 0, 1, problem) && delayAt(call, 0, delay, problem)) sled->attach(delay);
        return done(problem);
    });
    // The dialog is the plug-in's own, so this call needs no simulated device.
    session.addHostCall("Sim_DialogTap", [](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (checkCount(call, 0, 1, problem) && delayAt(call, 0, delay, problem)) {
            Dispatch::Queue::main().after(delay, [] {
                if (!UIKit::UISimulation::tapButton())
                    std::cerr << "orvitane-host: Sim_DialogTap: no button on screen to tap\n";
            });
        }
        return done(problem);
    });
}

}  // namespace host
