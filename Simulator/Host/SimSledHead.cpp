// The host calls of the sled's encrypted head: a card swiped through it, and
// its key state for a check from the outside that a key really was loaded.
#include <array>

#include "Simulator/Host/SimCallArguments.h"
#include "Simulator/Host/SimSled.h"
#include "Simulator/Sled/SledSimulator.h"

namespace host {
void addSledHeadCalls(HostSession& session, std::shared_ptr<sim::SledSimulator> sled) {
    // Sim_SledSwipe( track1 ; track2 { ; track3 { ; delay } } ): each track the
    // text the head reads, sentinels included; "" leaves a track out.
    session.addHostCall("Sim_SledSwipe", [sled](const CalcCall& call) {
        std::string problem;
        std::array<std::string, 3> tracks;
        Dispatch::Duration delay{};
        if (!sled) return done(kNoSled);
        if (!checkCount(call, 2, 4, problem)) return done(problem);
        for (std::size_t i = 0; i < 3 && i < call.arguments.size(); ++i)
            if (!textAt(call, i, tracks[i], problem)) return done(problem);
        if (!delayAt(call, 3, delay, problem)) return done(problem);
        if (!sled->swipe(tracks, delay))
            problem = "Sim_SledSwipe: a track holds at most " + std::to_string(sim::SledHead::kMaxTrackLength) +
                      " printable ASCII characters";
        return done(problem);
    });
    // Sim_SledHeadKeys(): "id version" for each slot that holds a key, in id
    // order, joined by carriage returns; no key bytes.
    session.addHostCall("Sim_SledHeadKeys", [sled](const CalcCall& call) {
        std::string problem;
        if (!sled) return done(kNoSled);
        if (!checkCount(call, 0, 0, problem)) return done(problem);
        return HostCallAnswer{sled->headKeys(), ""};
    });
}

}  // namespace host
