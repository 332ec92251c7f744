// The sled device's reads and script events (card writes:
// cVardaOmnira_Cards.cpp).
#include <cstdio>

#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/misc/LibError.h"

namespace {

// The barcode engine's scan mode for reads: keep scanning after each code.
constexpr int kMultiScanMode = 1;
// Barcode types in the library's extended numbering.
constexpr int kExtendedTypeMode = 1;

const char* const kRFIDNotEnabled = "RFIDAnthena could not be enabled";
const char* const kStripeKeyMissing = "Stripe key has wrong length or has not been set";
const char* const kDelegateNotSet = "Internal error. Delegate not set";

int sledError() { return PluginErrorsTable::Code(PluginErrors::kVardaOmniraError); }
int unknownError() { return PluginErrorsTable::Code(PluginErrors::kUnknownError); }

std::optional<std::string> absentWhenEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<Result> cVardaOmnira::startBarcodeEngine() {
    // The beep is only switched off; a sled that refuses keeps beeping.
    _device->barcodeSetScanBeep(false, 0, nullptr, 0, nullptr);
    LibError error;
    if (!_device->barcodeSetTypeMode(kExtendedTypeMode, &error) ||
        !_device->barcodeSetScanMode(kMultiScanMode, &error) || !_device->barcodeStartScan(&error))
        return Result{unknownError(), error.message};
    return std::nullopt;
}

Result cVardaOmnira::read(ReadMode read_mode, ReadType read_type) {
    if (read_type == ReadType::None) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    if (read_mode == ReadMode::Last) return {0, lastPayload()};

    recordRead(read_mode, read_type);
    switch (read_type) {
    case ReadType::RFID:
        if (!_delegate) {
            withdrawRequest();
            return PluginErrorsTable::Value(PluginErrors::kVardaOmniraError);
        }
        if (!_delegate->startRFIDAnthena()) {
            withdrawRequest();
            return {sledError(), kRFIDNotEnabled};
        }
        break;
    case ReadType::Barcode:
        // Without a facade no command can go out; the dialog still opens.
        if (_device) {
            if (std::optional<Result> refused = startBarcodeEngine()) {
                withdrawRequest();
                return *refused;
            }
        }
        break;
    case ReadType::Magnetic:
        // The sled reports every swipe: nothing to switch on.
        if (!_delegate) {
            withdrawRequest();
            return PluginErrorsTable::Value(PluginErrors::kVardaOmniraError);
        }
        if (!_delegate->sessionKeyIsSet()) {
            withdrawRequest();
            return {sledError(), kStripeKeyMissing};
        }
        break;
    case ReadType::None: break;
    }

    const ReadDialog::Outcome outcome = ReadDialog::present(readMode(), readType());

    // The request still reads as pending here, so that the field rules see it.
    if (_delegate) _delegate->stopRFIDAnthena();
    if (read_type == ReadType::Barcode && _device) {
        // What the dialog collected was read: a sled that left meanwhile, or a
        // stop that got no reply, does not take it back. The failure is logged.
        LibError error;
        if (!_device->barcodeStopScan(&error))
            std::fprintf(stderr, "Barcode scan could not be stopped: %s\n", error.message.c_str());
    }
    withdrawRequest();
    if (outcome.code != 0) return {outcome.code, outcome.message};

    const std::string payload = createJSONFromPayload(outcome.items);
    const std::uint64_t serial = setLastPayload(payload);
    // Card data read from a stripe does not stay: cleared like a swipe's own
    // payload, 10 s from now, unless a later payload replaced it by then.
    if (read_type == ReadType::Magnetic && _delegate)
        Dispatch::Queue::main().async([delegate = _delegate, serial] { delegate->startStripeTimer(serial); });
    return {0, payload};
}

Result cVardaOmnira::resetScriptEvents() {
    if (_delegate) {
        _delegate->setOnCardEvent(std::nullopt, std::nullopt);
        _delegate->setOnStripeEvent(std::nullopt, std::nullopt);
        _delegate->setOnBarcodeEvent(std::nullopt, std::nullopt);
    }
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result cVardaOmnira::setOnBarcodeRead(const std::string& script_name, const std::string& file_name) {
    if (!_delegate) return {unknownError(), kDelegateNotSet};
    _delegate->setOnBarcodeEvent(absentWhenEmpty(script_name), absentWhenEmpty(file_name));
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result cVardaOmnira::setOnStripeRead(const std::string& script_name, const std::string& file_name) {
    if (!_delegate) return {unknownError(), kDelegateNotSet};
    // Also for empty names: without a session key there is no stripe event.
    if (!_delegate->sessionKeyIsSet()) return {sledError(), kStripeKeyMissing};
    _delegate->setOnStripeEvent(absentWhenEmpty(script_name), absentWhenEmpty(file_name));
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result cVardaOmnira::setOnCardRead(const std::string& script_name, const std::string& file_name) {
    if (!_delegate) return {unknownError(), kDelegateNotSet};
    // The names stay stored even when the field could not be started.
    if (!_delegate->setOnCardEvent(absentWhenEmpty(script_name), absentWhenEmpty(file_name)))
        return {sledError(), kRFIDNotEnabled};
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}
