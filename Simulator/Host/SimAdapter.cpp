#include "Host/SimAdapter.h"

#include <chrono>
#include <cmath>

#include "Adapter/AdapterSimulator.h"
#include "CoreBluetooth/CBSimulation.h"
#include "Dispatch/Dispatch.h"

namespace host {
namespace {

constexpr double kMaxDelayMilliseconds = 10 * 60 * 1000;
constexpr double kMaxHertz = 1000;

using Adapters = std::vector<std::shared_ptr<sim::AdapterSimulator>>;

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

// The single term of an argument when it is a number within [0, max]
// (whole when asked).
bool numberAt(const CalcCall& call, std::size_t index, double max, bool whole, double& value,
              std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    const bool number = argument.terms.size() == 1 && argument.terms[0].kind == CalcTerm::Kind::Number;
    const double n = number ? argument.terms[0].number : 0;
    if (!number || !(n >= 0 && n <= max) || (whole && std::floor(n) != n)) {
        problem = call.name + ": parameter " + std::to_string(index + 1) +
                  (whole ? " must be a whole number" : " must be a number") + " from 0 to " +
                  termAsText({CalcTerm::Kind::Number, {}, max});
        return false;
    }
    value = n;
    return true;
}

// The delay in milliseconds at `index`, or none given.
bool delayAt(const CalcCall& call, std::size_t index, Dispatch::Duration& delay, std::string& problem) {
    delay = Dispatch::Duration::zero();
    if (call.arguments.size() <= index) return true;
    double ms = 0;
    if (!numberAt(call, index, kMaxDelayMilliseconds, true, ms, problem)) return false;
    delay = std::chrono::milliseconds(static_cast<long long>(ms));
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

// The simulated adapter named by the first argument.
std::shared_ptr<sim::AdapterSimulator> adapterAt(const Adapters& adapters, const CalcCall& call,
                                                 std::string& problem) {
    std::string name;
    if (!textAt(call, 0, name, problem)) return nullptr;
    for (const auto& adapter : adapters)
        if (adapter->name() == name) return adapter;
    problem = call.name + ": no simulated adapter \"" + name + "\" (start orvitane-host with --sim)";
    return nullptr;
}

HostCallAnswer done(const std::string& problem) {
    if (!problem.empty()) return {"", problem};
    return {"1", ""};
}

}  // namespace

void addAdapterCalls(HostSession& session, Adapters adapters) {
    session.addHostCall("Sim_ScaleWeight", [adapters](const CalcCall& call) {
        std::string problem, text;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto adapter = adapterAt(adapters, call, problem);
        if (adapter && textAt(call, 1, text, problem)) adapter->setWeightLine(text);
        return done(problem);
    });
    session.addHostCall("Sim_ScalePush", [adapters](const CalcCall& call) {
        std::string problem, text;
        Dispatch::Duration delay{};
        if (!checkCount(call, 2, 3, problem)) return done(problem);
        auto adapter = adapterAt(adapters, call, problem);
        if (adapter && textAt(call, 1, text, problem) && delayAt(call, 2, delay, problem))
            adapter->push(text, delay);
        return done(problem);
    });
    session.addHostCall("Sim_ScaleStream", [adapters](const CalcCall& call) {
        std::string problem;
        double hertz = 0;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto adapter = adapterAt(adapters, call, problem);
        if (adapter && numberAt(call, 1, kMaxHertz, false, hertz, problem)) adapter->setStreamRate(hertz);
        return done(problem);
    });
    session.addHostCall("Sim_AdapterDrop", [adapters](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!checkCount(call, 1, 2, problem)) return done(problem);
        auto adapter = adapterAt(adapters, call, problem);
        if (adapter && delayAt(call, 1, delay, problem)) adapter->drop(delay);
        return done(problem);
    });
    // The radio is the phone's own, so this call needs no simulated adapter.
    session.addHostCall("Sim_BluetoothPower", [](const CalcCall& call) {
        std::string problem;
        bool on = false;
        if (checkCount(call, 1, 1, problem) && flagAt(call, 0, on, problem)) CB::Radio::setPoweredOn(on);
        return done(problem);
    });
}

}  // namespace host
