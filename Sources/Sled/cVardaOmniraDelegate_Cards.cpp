// The sled delegate's cards: a detected card is written while a write is
// pending, else read by its format into an item for the read dialog and the
// card script; every card is released afterwards, and its removal ends the
// card handle.
#include "Sources/Common/ScriptStarter.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/Iso15693.h"
#include "Sources/Sled/RawDataItem.h"
#include "Sources/Sled/Ultralight.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"

namespace {

bool cardReadPending() {
    const ReadMode mode = cVardaOmnira::readMode();
    return cVardaOmnira::readType() == ReadType::RFID && mode != ReadMode::None && mode != ReadMode::Write;
}

}  // namespace

std::optional<RfidCardIndexStruct> cVardaOmniraDelegate::rfidCardIndex() const {
    std::lock_guard lock(cardMutex_);
    return _rfid_card_index;
}

bool cVardaOmniraDelegate::shouldWriteToTheCard() const {
    return cVardaOmnira::readMode() == ReadMode::Write && cVardaOmnira::readType() == ReadType::RFID;
}

bool cVardaOmniraDelegate::shouldProcessDetectedCard() const { return cardReadPending() || cardScriptSet(); }

std::optional<PayloadItem> cVardaOmniraDelegate::processDetectedCard(int cardIndex, const TVRFCardInfo& info) const {
    const std::shared_ptr<Tavrix> facade = _device.lock();
    switch (info.type) {
    case static_cast<int>(supportedCards::mifareClassic): return Classic1k::processMifare1k(cardIndex, facade);
    case static_cast<int>(supportedCards::ultralight): return Ultralight::processUltralight(cardIndex, facade);
    case static_cast<int>(supportedCards::iso15693): return Iso15693::processIso15693(cardIndex, facade, info);
    default: return std::nullopt;
    }
}

void cVardaOmniraDelegate::sendCardInfoToReadDialogIfNessessary(const PayloadItem& card) const {
    if (cardReadPending()) ReadDialog::newItemScaned(card);
}

void cVardaOmniraDelegate::scheduleOnCardScriptEventIfNessessary(const std::string& param) const {
    const ScriptEvent event = scriptEvent(&cVardaOmniraDelegate::_on_card);
    if (!event.isSet()) return;
    ScriptStarter::installed().scheduleScript(*event.script_name, *event.file_name, param, 0.0);
}

bool cVardaOmniraDelegate::rfCardDetected(int cardIndex, const TVRFCardInfo& info) {
    if (shouldWriteToTheCard()) {
        const RfidCardIndexStruct card{cardIndex, std::make_shared<const TVRFCardInfo>(info)};
        {
            std::lock_guard lock(cardMutex_);
            _rfid_card_index = card;
        }
        writeCard(card);
    } else if (shouldProcessDetectedCard()) {
        if (std::optional<PayloadItem> item = processDetectedCard(cardIndex, info)) {
            std::shared_ptr<cVardaOmnira> owner = _parrent.lock();
            for (PayloadDictionary& dictionary : *item)
                if (owner) dictionary["deviceName"] = owner->name();
            const PayloadItem card = removeZeroBytes(*item);
            setLastPayload(card);
            sendCardInfoToReadDialogIfNessessary(card);
            scheduleOnCardScriptEventIfNessessary(cVardaOmnira::lastPayload());
        }
    }
    if (std::shared_ptr<Tavrix> facade = _device.lock()) {
        LibError ignored;
        facade->rfRemoveCard(cardIndex, &ignored);
    }
    return true;
}

bool cVardaOmniraDelegate::rfCardRemoved(int) {
    {
        std::lock_guard lock(cardMutex_);
        _rfid_card_index.reset();
    }
    stopRFIDAnthena();
    return true;
}

std::optional<PayloadItem> cVardaOmniraDelegate::getRawDataStrings(std::span<const std::uint8_t> data) {
    return rawDataItem(data);
}
