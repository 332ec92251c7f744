#pragma once
// Picks the model class of a printer id: the first class of the model table
// whose id list holds the id.
#include <memory>
#include <vector>

#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Printers/SelvoranPrinterBase.h"

class PrnSupported {
public:
    // The initialised printer object, or nothing with code 6 "Printer not
    // Recognized or Supported" (the slot is not emptied first).
    static std::shared_ptr<SelvoranPrinterBase> GetPrinterClass(int printerId, std::shared_ptr<CommPort> port,
                                                                SelvoranLibError* error);
    static bool IsThisPrinter(int printerId, const std::vector<int>& ids);
};
