#pragma once
// The printer library's front door.
//
//   Selvoran api;
//   auto list = api.EnumBTDevices(&err);          // printer accessories, or nothing
//   auto printer = api.GetPrinterDriverBT(acc, &err);  // on the main thread
//   printer->GetPrinterFullStatus(&err);
//   printer->PrintTextLF("Total 12.50", font, &err);
//   printer->Close(&err);
//
// GetPrinterDriverBT opens the accessory's port (up to the connect time-out),
// identifies the printer (GS I 1, and GS I FF for extended ids), picks its
// model class and, for the two models that can tell, reads the feature flags;
// it blocks for the whole connection, running the main run loop meanwhile.
// On failure it answers nothing, the port is closed and dropped, and the slot
// holds the reason: code 8 "Open BT Error" / "Wait Open BT Error", code 4
// "Get GSI1 Error" / "Get GSIFF Error" / "Write Error", code 6 "Printer not
// Recognized or Supported".
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Selvoran/Communication/CommPortBT.h"
#include "Selvoran/Printers/SelvoranPrinter.h"

class Selvoran {
public:
    Selvoran() = default;

    // The connected printer accessories (see CommPortBT::EnumBTDevices);
    // nothing when no accessory at all is connected. The slot is not written.
    std::optional<std::vector<std::shared_ptr<EA::EAAccessory>>> EnumBTDevices(SelvoranLibError* error);

    std::shared_ptr<SelvoranPrinter> GetPrinterDriverBT(const std::shared_ptr<EA::EAAccessory>& accessory,
                                                        SelvoranLibError* error);

    // The protocol strings a printer accessory offers (the one list the
    // port opens and a listing filters by).
    static const std::vector<std::string>& PrinterProtocols() { return CommPortBT::PrinterProtocols(); }
    static bool IsPrinterAccessory(const EA::EAAccessory& accessory) {
        return CommPortBT::PrinterProtocolFor(accessory).has_value();
    }

    // The port of the latest GetPrinterDriverBT, while it lasts (shared by
    // all facade objects).
    static std::shared_ptr<CommPort> CurrentCommPort();
};
