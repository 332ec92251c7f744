#pragma once
// The host calls that play the person with the qRF mini readers and their
// tags (--sim). Each answers "1" at once and acts after its optional delay
// in milliseconds (the last argument); a serial number of no simulated
// reader answers "?" with a message:
//   Sim_TagsEnter( serial ; epc { ; delay } )   tags enter the reader's field;
//                                                epc: EPCs in hexadecimal,
//                                                joined by "\r" (an EPC listed
//                                                twice stands twice in every
//                                                inventory round)
//   Sim_TagsLeave( serial ; epc { ; delay } )   every occurrence of each EPC leaves
//   Sim_ReaderSilent( serial ; requests )       the reader ignores that many requests
//   Sim_ReaderFullField( serial ; on )          True: every inventory answer carries
//                                                the whole field, past 10000 bytes
//                                                when it is large; False: tags that
//                                                do not fit are left out
//   Sim_ReaderDetach( serial { ; delay } )      the reader leaves the phone
//   Sim_ReaderAttach( serial { ; delay } )      the reader comes back
#include <memory>
#include <vector>

#include "Simulator/Host/HostSession.h"

namespace sim {
class ReaderSimulator;
}

namespace host {

void addReaderCalls(HostSession& session, std::vector<std::shared_ptr<sim::ReaderSimulator>> readers);

}  // namespace host
