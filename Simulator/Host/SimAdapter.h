#pragma once
// The host calls that play the scale behind the simulated BlueSnap Smart
// adapters, and the phone's Bluetooth radio (--sim). Each answers "1" at
// once and acts after its optional delay in milliseconds (the last
// argument); a name of no simulated adapter answers "?" with a message:
//   Sim_ScaleWeight( name ; text )           the line the scale answers to its
//                                            read command from now on, and
//                                            sends when streaming
//   Sim_ScalePush( name ; text { ; delay } ) the scale sends one line unprompted
//   Sim_ScaleStream( name ; hertz )          the scale streams its line at that
//                                            rate (0 stops)
//   Sim_AdapterDrop( name { ; delay } )      the link drops; the adapter
//                                            advertises again 1 s later
//   Sim_BluetoothPower( on )                 the phone's radio on or off
#include <memory>
#include <vector>

#include "Simulator/Host/HostSession.h"

namespace sim {
class AdapterSimulator;
}

namespace host {

void addAdapterCalls(HostSession& session, std::vector<std::shared_ptr<sim::AdapterSimulator>> adapters);

}  // namespace host
