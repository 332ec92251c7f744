#pragma once
// The host calls that play the person holding tags to the phone's own NFC
// reader (--sim). Each answers "1" at once and acts after its optional
// delay in milliseconds (the last argument):
//   Sim_NfcTag( hex { ; delay } )   a tag whose NDEF message is these bytes
//                                   (hexadecimal, blanks allowed) is held to
//                                   the phone
//   Sim_NfcCancel( { delay } )      the user cancels the reading sheet
//   Sim_NfcAvailable( on )          the phone can (True) or cannot (False)
//                                   read NDEF tags
// Text that is not hexadecimal, or an odd number of digits, answers "?" and
// presents nothing. Without the simulated field (no --sim) every call
// answers "?" with a message.
#include "Simulator/Host/HostSession.h"

namespace host {

void addNfcCalls(HostSession& session, bool fieldAttached);

}  // namespace host
