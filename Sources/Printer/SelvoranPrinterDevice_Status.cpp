// The printer's status and how library errors become answers.
#include <array>
#include <functional>
#include <utility>

#include "Sources/Common/PluginErrors.h"
#include "Sources/Printer/SelvoranPrinterDevice.h"

namespace {

// The conditions in the order they are reported: the first one set wins,
// so the near paper end, which still lets printing go on, comes last.
using StatusGetter = bool (PrinterStatus::*)() const;
// Built once, on first use. The size must match the number of rows: a shorter list would leave
// null getters at the end, and getStatus would call through them. With both the paper out and the
// near end set, the answer is kPrinterNoPaperError, as its row comes earlier.
const std::array<std::pair<StatusGetter, PluginErrors>, 15>& statusOrder() {
    static const std::array<std::pair<StatusGetter, PluginErrors>, 15> order = {{
        {&PrinterStatus::StsCUTERROR, PluginErrors::kPrinterCutterError},
        {&PrinterStatus::StsEEPROMERROR, PluginErrors::kPrinterEEPromError},
        {&PrinterStatus::StsFFPRESSED, PluginErrors::kPrinterFFPressedError},
        {&PrinterStatus::StsHLVOLT, PluginErrors::kPrinterOverVoltageError},
        {&PrinterStatus::StsLFPRESSED, PluginErrors::kPrinterLFPressedError},
        {&PrinterStatus::StsNOHEAD, PluginErrors::kPrinterHeadUpError},
        {&PrinterStatus::StsNOCOVER, PluginErrors::kPrinterCoverOpenError},
        {&PrinterStatus::StsNOPAPER, PluginErrors::kPrinterNoPaperError},
        {&PrinterStatus::StsOVERTEMP, PluginErrors::kPrinterOverTempError},
        {&PrinterStatus::StsPAPERJAM, PluginErrors::kPrinterPaperJamError},
        {&PrinterStatus::StsPAPERROLLING, PluginErrors::kPrinterRoolingError},
        {&PrinterStatus::StsRAMERROR, PluginErrors::kPrinterRamError},
        {&PrinterStatus::StsSPOOLING, PluginErrors::kPrinterSppolingError},
        {&PrinterStatus::StsTICKETOUT, PluginErrors::kPrinterTicketOutError},
        {&PrinterStatus::StsNEARENDPAP, PluginErrors::kPrinterNearEndError},
    }};
    return order;
}

}  // namespace

// May give an empty text, since nothing replaces a missing description here; errorText is the one
// with fallbacks.
std::string SelvoranPrinterDevice::plainDescription(const SelvoranLibError& error) { return error.description; }

// An empty description counts as missing, but a failure reason that is present is used even when
// it is empty.
std::string SelvoranPrinterDevice::errorText(const SelvoranLibError& error) {
    if (!error.description.empty()) return error.description;
    if (error.failureReason) return *error.failureReason;
    return "Error description is not available";
}

Result SelvoranPrinterDevice::getStatus() {
    // Tells three outcomes apart: a status was read, the library failed and left an error, or both
    // are empty because there was no printer to ask.
    struct Answer {
        std::optional<PrinterStatus> status;
        std::optional<SelvoranLibError> error;
    };
    // The printer is looked up inside the block, on the main thread, so it is the one held when
    // the question is asked rather than when it was queued.
    auto answer = onMainThread([self = shared_from_this()] {
        Answer a;
        if (std::shared_ptr<SelvoranPrinter> current = self->printer()) {
            SelvoranLibError error;
            a.status = current->GetPrinterFullStatus(&error);
            // The missing status marks the failure. Whatever the library leaves in the error
            // beside a valid status is ignored.
            if (!a.status) a.error = error;
        }
        return a;
    });
    // An empty outer value means that the wait ended without an answer, which is not the same as
    // an answer without a status.
    if (!answer) return PluginErrorsTable::Value(PluginErrors::kTimeOutError);
    const int unknown = PluginErrorsTable::Code(PluginErrors::kUnknownError);
    if (!answer->status) {
        if (answer->error) return {unknown, plainDescription(*answer->error)};
        return {unknown, "Printer is not connected"};
    }
    for (const auto& [flag, error] : statusOrder())
        if (((*answer->status).*flag)()) return PluginErrorsTable::Value(error);
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

// Gives none when printing may go on: no error, paper near its end, or paper rolling. Anything
// else comes back unchanged for the caller to return, including a timeout and the answer for a
// missing printer.
std::optional<Result> SelvoranPrinterDevice::printGate() {
    const Result status = getStatus();
    const int nearEnd = PluginErrorsTable::Code(PluginErrors::kPrinterNearEndError);
    const int rolling = PluginErrorsTable::Code(PluginErrors::kPrinterRoolingError);
    if (status.code == 0 || status.code == nearEnd || status.code == rolling) return std::nullopt;
    return status;
}

// Needs an open printer, which the print methods look up before they come here. The block shares
// ownership of it, so the object lasts until the library call is over.
Result SelvoranPrinterDevice::handOff(std::function<void(SelvoranPrinter&, SelvoranLibError*)> call) {
    std::shared_ptr<SelvoranPrinter> current = printer();
    // Two optionals are nested in the result: the outer one is empty when the wait ended early,
    // the inner one when the library reported no error. The outer one must be tested first.
    auto failure = onMainThread([current, call = std::move(call)]() -> std::optional<SelvoranLibError> {
        SelvoranLibError error;
        call(*current, &error);
        return error.isSet() ? std::optional<SelvoranLibError>(error) : std::nullopt;
    });
    if (!failure) return PluginErrorsTable::Value(PluginErrors::kTimeOutError);
    if (*failure) return {PluginErrorsTable::Code(PluginErrors::kUnknownError), errorText(**failure)};
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}
