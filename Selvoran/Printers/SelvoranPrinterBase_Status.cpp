// Full status and feature exchanges of the printer object.
#include "Selvoran/Log/LibLog.h"
#include "Selvoran/Printers/PrnGenericCommands.h"
#include "Selvoran/Printers/SelvoranPrinterBase.h"

namespace {
constexpr int kFeatureAttempts = 5;
}

std::optional<SelvoranPrinter::Bytes> SelvoranPrinterBase::innerGetPrinterFullStatusBuffer(SelvoranLibError* error) {
    SelvoranLibError own;
    SelvoranLibError* slot = error ? error : &own;
    innerClearReadBuffer(slot);
    auto reply = innerWriteDataForResponse(PrnGenericCommands::GetCMD_GETPRNFULLSTS(), 6, slot);
    // On an open port this also empties the slot: any failure above is
    // reported below as a communication error.
    innerClearReadBuffer(slot);
    if (reply && reply->size() >= 6 && !slot->isSet()) return Bytes(reply->begin() + 2, reply->begin() + 6);
    SelvoranError::Create(slot, 4, "Communication Error");
    return std::nullopt;
}

std::optional<PrinterStatus> SelvoranPrinterBase::innerGetPrinterFullStatus(SelvoranLibError* error) {
    SelvoranLibError own;
    SelvoranLibError* slot = error ? error : &own;
    const auto b = innerGetPrinterFullStatusBuffer(slot);
    if (!b || slot->isSet()) return std::nullopt;
    const std::uint32_t word = static_cast<std::uint32_t>((*b)[0]) | (static_cast<std::uint32_t>((*b)[1]) << 8) |
                               (static_cast<std::uint32_t>((*b)[2]) << 16) |
                               (static_cast<std::uint32_t>((*b)[3]) << 24);
    return PrinterStatus::initWithStatus(word);
}

bool SelvoranPrinterBase::innerIsPrinterOnline(SelvoranLibError* error) {
    return innerGetPrinterFullStatus(error).has_value();
}

std::optional<PrinterFeatures> SelvoranPrinterBase::innerGetPrinterFeatures(SelvoranLibError* error) {
    SelvoranLibError own;
    SelvoranLibError* slot = error ? error : &own;
    innerClearReadBuffer(slot);
    auto reply = innerWriteDataForResponse(PrnGenericCommands::GetCMD_GETPRNFEATURES(), 0, slot);
    innerClearReadBuffer(slot);
    if (reply && !slot->isSet()) return PrinterFeatures::initWithBuffer(*reply);
    SelvoranError::Create(slot, 4, "Communication Error");
    return std::nullopt;
}

void SelvoranPrinterBase::InitPrinterFeatures() {
    if (!GETFEATURES_AVAILABLE) {
        LibLog::LogInfo(__func__,
                        "This printer doesn't supports GET PRINTER FEATURES... So, set the default Printer Features");
        printerFeatures = PrinterFeatures();
        return;
    }
    if (!commPort) return;
    const std::shared_ptr<LibraryLock> lock = LibraryLock::current();
    if (!lock->tryLock()) return;
    std::optional<PrinterFeatures> features;
    for (int i = 0; i < kFeatureAttempts && !features; ++i) {
        SelvoranLibError own;
        features = innerGetPrinterFeatures(&own);
    }
    lock->unlock();
    if (!features) {
        LibLog::LogError(__func__, "Get printer Features Error. So, set the default Printer Features");
        features = PrinterFeatures();
    }
    printerFeatures = features;
}
