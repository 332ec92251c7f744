// The delegate's stripe side: encrypted swipes decrypted with the session key
// into the stripe item, the stripe script, the clearing of a stripe's payload
// and the session key itself. Decrypted bytes and track texts are wiped once
// the item's text is made; none of them is written anywhere.
#include <chrono>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Sources/Common/ScriptStarter.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Sled/StripeTracks.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"

namespace {

constexpr auto kStripeLifetime = std::chrono::seconds(10);

bool stripeReadPending() {
    return cVardaOmnira::readType() == ReadType::Magnetic && cVardaOmnira::readMode() != ReadMode::None;
}

// The texts joined by carriage returns, built in room taken at once.
std::string joined(std::initializer_list<const std::string*> texts) {
    std::size_t size = texts.size() - 1;
    for (const std::string* text : texts) size += text->size();
    std::string out;
    out.reserve(size);
    bool first = true;
    for (const std::string* text : texts) {
        if (!first) out += '\r';
        first = false;
        out += *text;
    }
    return out;
}

void wipeInfo(TVFinancialCardInfo& info) {
    for (std::string* text : {&info.cardholderName, &info.cardholderFirstName, &info.cardholderLastName,
                              &info.accountNumber, &info.serviceCode, &info.discretionaryData})
        CommonCrypto::wipe(*text);
    info.expirationMonth = info.expirationYear = 0;
}

}  // namespace

cVardaOmniraDelegate::~cVardaOmniraDelegate() {
    if (_aes_session_key) CommonCrypto::wipe(*_aes_session_key);
}

std::optional<std::vector<std::uint8_t>> cVardaOmniraDelegate::aesSessionKey() const {
    std::lock_guard lock(mutex_);
    return _aes_session_key;
}

void cVardaOmniraDelegate::setAesSessionKey(std::optional<std::vector<std::uint8_t>> key) {
    std::lock_guard lock(mutex_);
    if (_aes_session_key) CommonCrypto::wipe(*_aes_session_key);
    _aes_session_key = std::move(key);
}

bool cVardaOmniraDelegate::sessionKeyIsSet() const {
    std::lock_guard lock(mutex_);
    return _aes_session_key && _aes_session_key->size() == static_cast<std::size_t>(_aes_key_length);
}

bool cVardaOmniraDelegate::shouldProcessMagneticCard() const { return stripeReadPending() || stripeScriptSet(); }

void cVardaOmniraDelegate::sendMagneticCardToReadDialogIfNessessary(const PayloadItem& card_info) const {
    if (stripeReadPending()) ReadDialog::newItemScaned(card_info);
}

void cVardaOmniraDelegate::scheduleOnStripeScriptEventIfNessessary(const std::string& param) const {
    const ScriptEvent event = scriptEvent(&cVardaOmniraDelegate::_on_stripe);
    if (!event.isSet()) return;
    ScriptStarter::installed().scheduleScript(*event.script_name, *event.file_name, param, 0.0);
}

bool cVardaOmniraDelegate::magneticCardEncryptedData(int encryption, int tracks, const Bytes& data) {
    if (!shouldProcessMagneticCard()) return true;
    // Built in place: an initializer list would leave a copy of the text.
    PayloadItem item(1);
    item.front()["data"] = processMagneticCard(encryption, tracks, data);
    item.front()["type"] = "stripe";
    setLastPayload(item);
    sendMagneticCardToReadDialogIfNessessary(item);
    scheduleOnStripeScriptEventIfNessessary(cVardaOmnira::lastPayload());
    startStripeTimer();
    CommonCrypto::wipe(item.front()["data"]);
    return true;
}

std::string cVardaOmniraDelegate::processMagneticCard(int, int, const std::optional<Bytes>& data) const {
    std::optional<Bytes> plain;
    {
        std::lock_guard lock(mutex_);
        if (_aes_session_key) plain = decryptStripe(data, *_aes_session_key);
    }
    if (!plain) return "Couldn't decrypt data";
    std::optional<StripeTracks> tracks = stripeTracks(*plain);
    CommonCrypto::wipe(*plain);
    if (!tracks) return "";
    // The library takes optional texts: the tracks move into them, so that no
    // temporary copy of them is made.
    std::optional<std::string> track1(std::move(tracks->track1)), track2(std::move(tracks->track2));

    std::string text;
    if (std::shared_ptr<Tavrix> facade = _device.lock()) {
        if (std::optional<TVFinancialCardInfo> info = facade->msExtractFinancialCard(track1, track2)) {
            const std::string month = std::to_string(info->expirationMonth);
            const std::string year = std::to_string(info->expirationYear);
            text = joined({&info->cardholderName, &info->cardholderFirstName, &info->cardholderLastName,
                           &info->accountNumber, &info->serviceCode, &info->discretionaryData, &month, &year});
            wipeInfo(*info);
        } else {
            text = joined({&*track1, &*track2});
        }
    } else {
        text = "Internal failure. Object to extract card information is missing";
    }
    CommonCrypto::wipe(*track1);
    CommonCrypto::wipe(*track2);
    return text;
}

void cVardaOmniraDelegate::startStripeTimer() { startStripeTimer(cVardaOmnira::lastPayloadSerial()); }

void cVardaOmniraDelegate::startStripeTimer(std::uint64_t payload) {
    _stripe_timer.cancel();
    std::weak_ptr<cVardaOmniraDelegate> weak = weak_from_this();
    _stripe_timer =
        Dispatch::Timer::schedule(Dispatch::RunLoop::main().queue(), kStripeLifetime, false, [weak, payload] {
            if (auto self = weak.lock()) self->cleanStripe(payload);
            else cVardaOmnira::clearLastPayload(payload);
        });
}

void cVardaOmniraDelegate::cleanStripe(std::uint64_t payload) {
    cVardaOmnira::clearLastPayload(payload);
    _stripe_timer.cancel();
    _stripe_timer = {};
}
