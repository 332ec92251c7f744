/*
 * Registers host calls that look up a simulated adapter by name and pass it a weight line, a push,
 * a stream rate or a drop, plus one that switches the radio and needs no adapter. The adapter
 * handlers follow one path: count the arguments, find the adapter, read the rest, act. The first
 * step that fails fills `problem`, later steps are skipped, and done() turns the text into the
 * answer. Those handlers hold their own copy of the adapter list, whose shared pointers keep the
 * simulators alive as long as the session keeps the calls.
 */
#include "Simulator/Host/SimAdapter.h"

#include "Platform/CoreBluetooth/CBSimulation.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Adapter/AdapterSimulator.h"
#include "Simulator/Host/SimCallArguments.h"

namespace host {
namespace {

constexpr double kMaxHertz = 1000;

using Adapters = std::vector<std::shared_ptr<sim::AdapterSimulator>>;

// The simulated adapter named by the first argument.
std::shared_ptr<sim::AdapterSimulator> adapterAt(const Adapters& adapters, const CalcCall& call, std::string& problem) {
    // textAt() indexes the arguments without a bounds check, so callers run checkCount() first.
    // The match is exact, case included, and the first of two equal names wins.
    std::string name;
    if (!textAt(call, 0, name, problem)) return nullptr;
    for (const auto& adapter : adapters)
        if (adapter->name() == name) return adapter;
    problem = call.name + ": no simulated adapter \"" + name + "\" (start orvitane-host with --sim)";
    return nullptr;
}

}  // namespace

void addAdapterCalls(HostSession& session, Adapters adapters) {
    session.addHostCall("Sim_ScaleWeight", [adapters](const CalcCall& call) {
        std::string problem, text;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto adapter = adapterAt(adapters, call, problem);
        // A null adapter means adapterAt() has already set the problem; the && keeps that message
        // and prevents the null call.
        if (adapter && textAt(call, 1, text, problem)) adapter->setWeightLine(text);
        return done(problem);
    });
    session.addHostCall("Sim_ScalePush", [adapters](const CalcCall& call) {
        std::string problem, text;
        Dispatch::Duration delay{};
        if (!checkCount(call, 2, 3, problem)) return done(problem);
        auto adapter = adapterAt(adapters, call, problem);
        // The delay is read before the push, so a bad delay sends nothing.
        if (adapter && textAt(call, 1, text, problem) && delayAt(call, 2, delay, problem)) adapter->push(text, delay);
        return done(problem);
    });
    session.addHostCall("Sim_ScaleStream", [adapters](const CalcCall& call) {
        std::string problem;
        double hertz = 0;
        if (!checkCount(call, 2, 2, problem)) return done(problem);
        auto adapter = adapterAt(adapters, call, problem);
        // Fractions pass because `whole` is false: 0.5 is accepted, 1000.5 refused.
        if (adapter && numberAt(call, 1, 0, kMaxHertz, false, hertz, problem)) adapter->setStreamRate(hertz);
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
