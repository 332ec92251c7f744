#pragma once
// The host calls that play the person with the RF cards at the simulated
// sled (--sim). Each answers "1" at once (Sim_CardMemory answers data) and
// acts after its optional delay in milliseconds; "?" with a message when no
// simulated sled is attached or an argument is wrong:
//   Sim_CardPresent( kind ; uid { ; delay } )  a card enters the field; kinds
//                                               "Classic1k", "Ultralight",
//                                               "NTAG213", "NTAG215",
//                                               "NTAG216", "ISO15693"; the UID
//                                               in hexadecimal, in the order
//                                               the reader chip reports it
//   Sim_CardRemove( { delay } )                 the card leaves the field
//   Sim_CardTear( frames )                      the card leaves after that
//                                               many more card frames
//   Sim_CardMemory( uid )                       that card's whole memory in
//                                               uppercase hexadecimal
#include <memory>

#include "Simulator/Host/HostSession.h"

namespace sim {
class SledSimulator;
}

namespace host {

void addCardCalls(HostSession& session, std::shared_ptr<sim::SledSimulator> sled);

}  // namespace host
