#pragma once
// The host calls that play the person with the sled and the read dialog
// (--sim). Each answers "1" at once and acts after its optional delay in
// milliseconds (the last argument):
//   Sim_SledScan( data { ; delay { ; type } } )   a barcode from the sled's
//                                                  engine (type: the engine's
//                                                  code, default EAN-13)
//   Sim_SledButton( pressed { ; delay } )          the scan button pressed or released
//   Sim_SledDetach( { delay } )                    the sled leaves the phone
//   Sim_SledAttach( { delay } )                    the sled comes back
//   Sim_DialogTap( { delay } )                     taps the read dialog's button
// and those of the sled's encrypted head (SimSledHead.cpp):
//   Sim_SledSwipe( track1 ; track2 { ; track3 { ; delay } } )  a card swiped
//   Sim_SledHeadKeys()                             the head's key slots (answers data)
// Without a simulated sled the sled calls answer "?" with a message.
#include <memory>

#include "Simulator/Host/HostSession.h"

namespace sim {
class SledSimulator;
}

namespace host {

// What the sled's calls answer without a simulated sled.
inline constexpr const char* kNoSled = "no simulated sled is attached (start orvitane-host with --sim)";

void addSledCalls(HostSession& session, std::shared_ptr<sim::SledSimulator> sled);
void addSledHeadCalls(HostSession& session, std::shared_ptr<sim::SledSimulator> sled);

}  // namespace host
