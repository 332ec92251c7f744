#pragma once
// The host calls that play the person at the simulated receipt printers
// (--sim). Each answers "1" at once and acts after its optional delay in
// milliseconds; a serial number of no simulated printer answers "?" with a
// message:
//   Sim_PrinterStatus( serial ; flags )      the printer's conditions from now
//                                            on: status flag names such as
//                                            "StsNOPAPER", joined by "\r";
//                                            "" clears them
//   Sim_PrinterDetach( serial { ; delay } )  the printer leaves the phone
//   Sim_PrinterAttach( serial { ; delay } )  the printer comes back
//   Sim_PrinterModel( serial ; id )          the printer becomes that model
//                                            at once (523 ...); a connected
//                                            device keeps the model it
//                                            recognised until it reconnects
//
// After every print call (Orvitane_PrintText, Orvitane_PrintCode,
// Orvitane_PrintImage and their script steps) that names a simulated
// printer, what the printer put on paper for that call is torn off and
// written to the output folder as SERIAL-N.png with the transcript
// SERIAL-N.txt beside it, N counting from 1 per printer; a receipt longer
// than 500 000 rows goes on in SERIAL-N-2.png and so on. A call that put
// nothing on paper (refused, or text held back in buffer mode) writes no file.
#include <memory>
#include <string>
#include <vector>

#include "Simulator/Host/HostSession.h"

namespace sim {
class PrinterSimulator;
}

namespace host {

void addPrinterCalls(HostSession& session, std::vector<std::shared_ptr<sim::PrinterSimulator>> printers,
                     const std::string& outputFolder);

}  // namespace host
