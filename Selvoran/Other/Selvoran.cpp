#include "Selvoran/Other/Selvoran.h"

#include <mutex>

#include "Selvoran/Printers/PrnSupported.h"

namespace {

std::mutex slotLock;
std::shared_ptr<CommPort> commPort;  // the library-wide slot

void setSlot(std::shared_ptr<CommPort> port) {
    std::shared_ptr<CommPort> old;
    {
        std::lock_guard g(slotLock);
        old = std::move(commPort);
        commPort = std::move(port);
    }
    // The replaced port goes here, outside the lock; it closes itself once
    // nothing holds it any more.
}

}  // namespace

std::optional<std::vector<std::shared_ptr<EA::EAAccessory>>> Selvoran::EnumBTDevices(SelvoranLibError* error) {
    return CommPortBT::EnumBTDevices(error);
}

std::shared_ptr<CommPort> Selvoran::CurrentCommPort() {
    std::lock_guard g(slotLock);
    return commPort;
}

std::shared_ptr<SelvoranPrinter> Selvoran::GetPrinterDriverBT(const std::shared_ptr<EA::EAAccessory>& accessory,
                                                              SelvoranLibError* error) {
    SelvoranLibError own;
    SelvoranLibError* slot = error ? error : &own;
    SelvoranError::Init(slot);

    std::shared_ptr<CommPortBT> port = CommPortBT::create();
    setSlot(port);
    const int id = port->BluetoothConnect(accessory, slot);
    if (slot->isSet()) {
        port->Close(nullptr);
        setSlot(nullptr);
        return nullptr;
    }
    auto printer = PrnSupported::GetPrinterClass(id, port, slot);
    if (printer && !slot->isSet()) return printer;
    port->Close(nullptr);
    setSlot(nullptr);
    return nullptr;
}
