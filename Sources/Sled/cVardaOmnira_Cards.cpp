// The sled device's card writes and the UID of the card last written.
#include "Platform/Foundation/NSDataBase64.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"

namespace {

int sledError() { return PluginErrorsTable::Code(PluginErrors::kVardaOmniraError); }

}  // namespace

Result cVardaOmnira::write(WriteType write_type, const ConvertedValue& value, LockOptions lock) {
    recordWrite(write_type, value, lock);
    if (!_delegate) {
        withdrawWrite();
        return PluginErrorsTable::Value(PluginErrors::kVardaOmniraError);
    }
    if (!_delegate->startRFIDAnthena()) {
        withdrawWrite();
        return {sledError(), "RFIDAnthena could not be enabled"};
    }
    // The delegate writes the value to the card that arrives meanwhile and
    // tells the dialog the result.
    const ReadDialog::Outcome outcome = ReadDialog::present(ReadMode::Write, ReadType::RFID);
    _delegate->stopRFIDAnthena();
    withdrawWrite();
    if (outcome.code != 0) return {outcome.code, outcome.message};
    if (outcome.items.empty() || outcome.items.front().empty()) return {sledError(), "Write was canceled by user!"};
    const PayloadDictionary& written = outcome.items.front().front();
    const auto code = written.find("error_code");
    const auto message = written.find("error_message");
    if (code == written.end() || message == written.end()) return {sledError(), "Write was canceled by user!"};
    try {
        return {std::stoi(code->second), message->second};
    } catch (...) {
        return {sledError(), message->second};
    }
}

Result cVardaOmnira::getNfcCardUid() {
    if (!_delegate) return {PluginErrorsTable::Code(PluginErrors::kUnknownError), "Internal error. Delegate not set"};
    const std::optional<RfidCardIndexStruct> card = _delegate->rfidCardIndex();
    if (!card || !card->info) return {sledError(), "No card present"};
    return {0, createJSONFromPayload(
                   {{{{"type", "nfcCardUid"}, {"base64Data", Foundation::base64EncodedString(card->info->UID)}}}})};
}
