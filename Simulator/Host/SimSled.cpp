/*
 * Registers the host calls for the sled and for the read dialog's button, and brings in the head
 * and card calls, so that the caller needs only addSledCalls. The sled may be null, as it is when
 * the host runs without --sim, so each sled handler tests it before anything else. The arguments
 * are then read in a chain of && conditions, and the sled is touched only when the whole chain
 * holds.
 */
#include "Simulator/Host/SimSled.h"

#include <iostream>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UISimulation.h"
#include "Simulator/Host/SimCallArguments.h"
#include "Simulator/Host/SimCard.h"
#include "Simulator/Sled/SledSimulator.h"

namespace host {

void addSledCalls(HostSession& session, std::shared_ptr<sim::SledSimulator> sled) {
    addSledHeadCalls(session, sled);
    session.addHostCall("Sim_SledScan", [sled](const CalcCall& call) {
        std::string problem, data;
        Dispatch::Duration delay{};
        // Stays in force when the third argument is left out, because the count test below then
        // skips reading it.
        double type = sim::SledSimulator::kEan13;
        if (!sled) return done(kNoSled);
        // The message below is set only when scan itself refuses the data; if an earlier link
        // fails, its own message stands. The type is read with the limits 0 to 255, so it fits the
        // one-byte cast.
        if (checkCount(call, 1, 3, problem) && textAt(call, 0, data, problem) && delayAt(call, 1, delay, problem) &&
            (call.arguments.size() < 3 || wholeNumberAt(call, 2, 0, 255, type, problem)) &&
            !sled->scan(data, static_cast<std::uint8_t>(type), delay))
            problem = "Sim_SledScan: parameter 1 must be at most " +
                      std::to_string(sim::SledSimulator::kMaxBarcodeLength) +
                      " bytes long (a sled packet counts its length in 16 bits)";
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
        // There is no serial number to give, so the delay is argument 0.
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
            // The tap runs later on the main queue, when the call has already been answered, so a
            // missing button can only be reported on the error stream.
            Dispatch::Queue::main().after(delay, [] {
                if (!UIKit::UISimulation::tapButton())
                    std::cerr << "orvitane-host: Sim_DialogTap: no button on screen to tap\n";
            });
        }
        return done(problem);
    });
    // Passes on the same pointer, which may be null here too.
    addCardCalls(session, sled);
}

}  // namespace host
