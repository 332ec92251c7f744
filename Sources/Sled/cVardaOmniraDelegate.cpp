#include "Sources/Sled/cVardaOmniraDelegate.h"

#include <array>

#include "Sources/Common/ScriptStarter.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/misc/LibError.h"

namespace {

// The card families the RF field looks for while it is on.
constexpr int kRFCardTypes = 0x21;

// Names of the library's barcode type numbers 1 to 33.
constexpr std::array<const char*, 33> kBarcodeTypeNames = {
    "UPCA",          "CODABAR",
    "CODE25_NI2OF5", "CODE25_I2OF5",
    "CODE39",        "CODE93",
    "CODE128",       "CODE11",
    "CPCBINARY",     "DUN14",
    "EAN2",          "EAN5",
    "EAN8",          "EAN13",
    "EAN128",        "GS1DATABAR",
    "ITF14",         "LATENT_IMAGE",
    "PHARMACODE",    "PLANET",
    "POSTNET",       "INTELLIGENT_MAIL",
    "MSI",           "POSTBAR",
    "RM4SCC",        "TELEPEN",
    "PLESSEY",       "PDF417",
    "MICROPDF417",   "DATAMATRIX",
    "AZTEK",         "QRCODE",
    "MAXICODE",
};

bool pending(ReadType kind) { return cVardaOmnira::readType() == kind && cVardaOmnira::readMode() != ReadMode::None; }

}  // namespace

std::shared_ptr<cVardaOmniraDelegate> cVardaOmniraDelegate::init(const std::shared_ptr<Tavrix>& device,
                                                                 const std::shared_ptr<cVardaOmnira>& parrent) {
    return std::make_shared<cVardaOmniraDelegate>(device, parrent);
}

cVardaOmniraDelegate::cVardaOmniraDelegate(const std::shared_ptr<Tavrix>& device,
                                           const std::shared_ptr<cVardaOmnira>& parrent)
    : _parrent(parrent), _device(device) {}

// Script events.

void cVardaOmniraDelegate::setOnBarcodeEvent(const std::optional<std::string>& script_name,
                                             const std::optional<std::string>& file_name) {
    std::lock_guard lock(mutex_);
    _on_barcode = {script_name, file_name};
}

void cVardaOmniraDelegate::setOnStripeEvent(const std::optional<std::string>& script_name,
                                            const std::optional<std::string>& file_name) {
    std::lock_guard lock(mutex_);
    _on_stripe = {script_name, file_name};
}

bool cVardaOmniraDelegate::setOnCardEvent(const std::optional<std::string>& script_name,
                                          const std::optional<std::string>& file_name) {
    {
        std::lock_guard lock(mutex_);
        _on_card = {script_name, file_name};
    }
    if (script_name && file_name) return startRFIDAnthena();
    if (cVardaOmnira::readType() != ReadType::RFID) stopRFIDAnthena();
    return true;
}

cVardaOmniraDelegate::ScriptEvent cVardaOmniraDelegate::scriptEvent(
    const ScriptEvent cVardaOmniraDelegate::*event) const {
    std::lock_guard lock(mutex_);
    return this->*event;
}

bool cVardaOmniraDelegate::barcodeScriptSet() const { return scriptEvent(&cVardaOmniraDelegate::_on_barcode).isSet(); }
bool cVardaOmniraDelegate::stripeScriptSet() const { return scriptEvent(&cVardaOmniraDelegate::_on_stripe).isSet(); }
bool cVardaOmniraDelegate::cardScriptSet() const { return scriptEvent(&cVardaOmniraDelegate::_on_card).isSet(); }

// Connection.

bool cVardaOmniraDelegate::connectionState(int state) {
    if (state == 0) {
        if (std::shared_ptr<cVardaOmnira> parrent = _parrent.lock()) parrent->markDisconnected();
        _rfid_anthena_enabled = false;
    } else if (state == 1) {
        // The link is lost (the sled unplugged, or another one taking its
        // place): whatever field it had is gone with it.
        _rfid_anthena_enabled = false;
    } else if (state == 2) {
        // The device is marked connected by the connect() that waits for this.
        cVardaOmnira::signalConnection();
        // A sled that comes back starts with its field off: a card read,
        // write or card script still active needs it started again.
        startRFIDAnthena();
    }
    return true;
}

// Barcodes.

bool cVardaOmniraDelegate::barcodeData(const Text& barcode, int type) {
    if (!shouldProcessBarcode()) return true;
    PayloadDictionary dictionary{{"type", "barcode"}, {"barcodeType", getBarcodeType(type)}};
    if (barcode) dictionary["data"] = *barcode;
    const PayloadItem item{dictionary};
    setLastPayload(item);
    sendBarcodeToReadDialogIfNessessary(item);
    scheduleOnBarcodeScriptEventIfNessessary(cVardaOmnira::lastPayload());
    return true;
}

bool cVardaOmniraDelegate::shouldProcessBarcode() const { return pending(ReadType::Barcode) || barcodeScriptSet(); }

void cVardaOmniraDelegate::sendBarcodeToReadDialogIfNessessary(const PayloadItem& barcode) const {
    if (pending(ReadType::Barcode)) ReadDialog::newItemScaned(barcode);
}

void cVardaOmniraDelegate::scheduleOnBarcodeScriptEventIfNessessary(const std::string& param) const {
    const ScriptEvent event = scriptEvent(&cVardaOmniraDelegate::_on_barcode);
    if (!event.isSet()) return;
    ScriptStarter::installed().scheduleScript(*event.script_name, *event.file_name, param, 0.0);
}

std::string cVardaOmniraDelegate::getBarcodeType(int type) {
    if (type < 1 || type > static_cast<int>(kBarcodeTypeNames.size())) return "Unknown Barcode";
    return kBarcodeTypeNames[static_cast<std::size_t>(type - 1)];
}

void cVardaOmniraDelegate::setLastPayload(const PayloadItem& dictionary) {
    _stripe_timer.cancel();
    _stripe_timer = {};
    if (!_parrent.lock()) return;
    cVardaOmnira::setLastPayload(createJSONFromPayload(Payload{dictionary}));
}

// RF field.

bool cVardaOmniraDelegate::fieldNeeded() const { return cardScriptSet() || cVardaOmnira::readType() == ReadType::RFID; }

bool cVardaOmniraDelegate::startRFIDAnthena() {
    if (_rfid_anthena_enabled) return true;
    if (!fieldNeeded()) return true;
    std::shared_ptr<Tavrix> facade = _device.lock();
    if (!facade) {
        _rfid_anthena_enabled = true;
        return true;
    }
    LibError error;
    if (!facade->rfInit(kRFCardTypes, &error)) return false;
    _rfid_anthena_enabled = true;
    return true;
}

bool cVardaOmniraDelegate::stopRFIDAnthena() {
    if (!_rfid_anthena_enabled) return true;
    if (fieldNeeded()) return true;
    _rfid_anthena_enabled = false;
    std::shared_ptr<Tavrix> facade = _device.lock();
    LibError error;
    if (facade && !facade->rfClose(&error)) return false;
    return true;
}
