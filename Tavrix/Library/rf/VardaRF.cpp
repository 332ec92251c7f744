#include "Tavrix/Library/rf/VardaRF.h"

#include "Platform/Dispatch/Dispatch.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/rf/iClassLink.h"
#include "Tavrix/Library/rf/iso14443.h"
#include "Tavrix/Library/rf/rf.h"

namespace {

constexpr std::uint8_t kChipFrame = 0x20;
constexpr std::uint8_t kChipFrameNewer = 0x39;
constexpr std::uint8_t kSamControl = 0x3C;
constexpr int kNewerFrameFirmware = 5016;
constexpr int kSleepTimeout = 300;
constexpr int kSamFeature = 13;

bool hasSam() { return Varda::sharedDevice().getSupportedFeature(kSamFeature, nullptr) != 0; }

}  // namespace

std::atomic<bool> VardaRF::newerFrameCommand_{false};

std::shared_ptr<VardaRF> VardaRF::shared() {
    static std::shared_ptr<VardaRF> instance = std::make_shared<VardaRF>();
    return instance;
}

void VardaRF::rfSetup() {
    RFWrapper::setDelegate(shared_from_this());
    RFWrapper::setCommDelegate(shared_from_this());
    Varda& varda = Varda::sharedDevice();
    varda.setChipReceiver(shared_from_this());
    if (varda.featCheck("R6")) RFWrapper::setReaderType(RFWrapper::kReaderRC663);
    if (varda.featCheck("RF")) RFWrapper::setReaderType(RFWrapper::kReaderPN544);
}

bool VardaRF::rfInit(int kinds, int fieldGain, LibError* error) {
    rfSetup();
    rfClose(nullptr);
    if (!RFWrapper::init(kinds, kSleepTimeout, fieldGain, error)) {
        rfClose(nullptr);
        return false;
    }
    if (hasSam()) {
        const std::uint8_t start[] = {0x02};
        iClassCommand(start, nullptr);
        // The answer is not used; the field is on whatever the module says.
        sam::Bytes serial;
        if (const int result = sam::samCommandGetSerialNumber(&serial); result < 0)
            rf::rfLog("Secure module's serial number: no answer (%d)", result);
    }
    return true;
}

bool VardaRF::iClassCommand(std::span<const std::uint8_t> data, LibError* error) {
    return Varda::sharedDevice().sendCommand(0, kSamControl, data, error).has_value();
}

bool VardaRF::rfClose(LibError*) {
    RFWrapper::close();
    if (hasSam()) {
        const std::uint8_t stop[] = {0x01};
        iClassCommand(stop, nullptr);
    }
    return true;
}

bool VardaRF::rfWrite(std::span<const std::uint8_t> bytes, LibError* error) {
    Varda& varda = Varda::sharedDevice();
    if (!newerFrameCommand_ && varda.fwVer() > kNewerFrameFirmware && varda.featCheck("R6")) newerFrameCommand_ = true;
    auto reply = varda.sendCommand(0, newerFrameCommand_ ? kChipFrameNewer : kChipFrame, bytes, error);
    if (!reply) return false;
    if (reply->size() >= 3) RFWrapper::dataAvaiable(std::move(*reply));
    return true;
}

void VardaRF::chipData(std::vector<std::uint8_t> data) { RFWrapper::dataAvaiable(std::move(data)); }

void VardaRF::samData(const std::uint8_t* bytes, std::size_t length) { iClassDataAvailable(bytes, length); }

int VardaRF::rc663Write(std::span<const std::uint8_t> bytes) {
    LibError error;
    return rfWrite(bytes, &error) ? 0 : (error.code != 0 ? error.code : TVErrors::kGeneralError);
}

int VardaRF::pn544Write(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > 256) return TVErrors::kInvalidParameter;
    std::vector<std::uint8_t> frame{0x02};
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    LibError error;
    return rfWrite(frame, &error) ? 0 : (error.code != 0 ? error.code : TVErrors::kGeneralError);
}

int VardaRF::pn544Enable(bool on) {
    const std::uint8_t frame[] = {0x00, static_cast<std::uint8_t>(on ? 1 : 0)};
    LibError error;
    return rfWrite(frame, &error) ? 0 : (error.code != 0 ? error.code : TVErrors::kGeneralError);
}

bool VardaRF::rfCardDetected(int index) {
    Dispatch::Queue::main().async([self = shared_from_this(), index] { self->rfInitCard(index); });
    return true;
}

void VardaRF::rfInitCard(int index) {
    if (!RFWrapper::initCard(index)) return;
    const TVRFCardInfo info = rfParseCard(index);
    for (const auto& delegate : Varda::sharedDevice().delegates()) {
        if (!delegate) continue;
        try {
            delegate->rfCardDetected(index, info);
        } catch (...) {
            // One delegate's failure does not keep the others from hearing it.
        }
    }
}

TVRFCardInfo VardaRF::rfParseCard(int index) {
    const rf::Card card = rf::rfCard(index);
    TVRFCardInfo info;
    info.cardIndex = index;
    info.type = card.type;
    info.typeStr = rf::rfCardTypeName(card.type);
    const auto uid = card.uidBytes();
    info.UID.assign(uid.begin(), uid.end());
    info.AFI = card.afi;
    info.DSFID = card.dsfid;
    info.blockSize = card.blockSize;
    info.nBlocks = card.nBlocks;
    info.ATQA = card.atqa;
    info.SAK = card.sak;
    info.felicaPMm.assign(card.felicaPMm.begin(), card.felicaPMm.end());
    if (card.felicaRequestLen != 0)
        info.felicaRequestData =
            std::vector<std::uint8_t>(card.felicaRequest.begin(), card.felicaRequest.begin() + card.felicaRequestLen);
    // With the secure module, the ISO 14443-A cards it may serve get their
    // ATS read (the library only logs it); the PicoPass kinds have none.
    if (hasSam() && (card.type == rf::kCardUnknown || card.type == rf::kCardEmvPayment)) {
        rf::RFCardLock lock;
        rf::iso14GetATS(index, nullptr);
    }
    return info;
}
