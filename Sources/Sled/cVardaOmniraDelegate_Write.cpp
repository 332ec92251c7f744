// The card write pipeline: the pending value into the bytes to write (raw
// bytes, or one NDEF record wrapped in an NDEF Message TLV), handed with the
// lock option to the writer of the card's format; the result goes to the
// read dialog.
#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Devices/ReadDialog.h"
#include "Sources/Nfc/VardaNdef.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/Iso15693.h"
#include "Sources/Sled/Ultralight.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tnf = CustomNdef::NFCTypeNameFormat;

Result sledError(const char* message) { return {PluginErrorsTable::Code(PluginErrors::kVardaOmniraError), message}; }

// The Text record's status byte (UTF-8, a 2-byte language code) and "en".
constexpr std::uint8_t kTextHeader[] = {0x02, 0x65, 0x6E};

constexpr std::size_t kMaxNdefTlvLength = 0xFFFF;

}  // namespace

void cVardaOmniraDelegate::writeCard(const RfidCardIndexStruct& cardIndex) {
    ReadDialog::writeInProgress();
    std::shared_ptr<cVardaOmnira> owner = _parrent.lock();
    std::shared_ptr<Tavrix> facade = owner ? owner->device() : nullptr;
    const Result result = facade ? pendingWriteResult(facade, cardIndex)
                                 : Result{PluginErrorsTable::Code(PluginErrors::kUnknownError), "No device"};
    ReadDialog::writeDone(result.code, result.text);
}

Result cVardaOmniraDelegate::pendingWriteResult(const std::shared_ptr<Tavrix>& device,
                                                const RfidCardIndexStruct& cardIndex) const {
    const WriteType type = cVardaOmnira::writeType();
    const std::optional<ConvertedValue> value = cVardaOmnira::writeValue();
    const LockOptions lock = cVardaOmnira::writeLock();
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    const ContainerDict* container = value ? std::get_if<ContainerDict>(&*value) : nullptr;
    switch (type) {
    case WriteType::None: return sledError("Wrong write type");
    case WriteType::RawData:
        if (text) {
            if (!utf8Text(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size())))
                return sledError("Error getting the string");
            return processCorrectCardType(device, cardIndex, Bytes(text->begin(), text->end()), false, lock);
        }
        if (container && container->data)
            return processCorrectCardType(device, cardIndex, *container->data, false, lock);
        return sledError("Error getting the data");
    case WriteType::NDEFText:
        if (!text) return sledError("Not a valid String");
        return processWriteNdefText(device, cardIndex, *text, lock);
    case WriteType::NDEFUri:
        if (!text) return sledError("Not a valid String");
        return processWriteNdefUri(device, cardIndex, *text, lock);
    case WriteType::NDEFMime:
        if (container) return writeRecord(device, cardIndex, *container, Tnf::media, lock);
        if (text) return processWriteNdefMimeString(device, cardIndex, *text, lock);
        return sledError("Couldn't generate the NDEF formatted message");
    }
    return sledError("Wrong write type");
}

Result cVardaOmniraDelegate::writeRecord(const std::shared_ptr<Tavrix>& device,
                                         const RfidCardIndexStruct& rfidCardIndex, const ContainerDict& record, Tnf tnf,
                                         LockOptions lock) const {
    const std::optional<Bytes> message = VardaNdef::generateNdefMessage(record, tnf);
    if (!message) return sledError("Couldn't generate the NDEF formatted message");
    // An NDEF Message TLV carries at most 65 535 bytes: no card holds more.
    if (message->size() > kMaxNdefTlvLength) return sledError("Data size is too big for this card");
    return processCorrectCardType(device, rfidCardIndex, VardaNdef::wrapDataIntoTlv(*message, true), true, lock);
}

Result cVardaOmniraDelegate::processWriteNdefText(const std::shared_ptr<Tavrix>& device,
                                                  const RfidCardIndexStruct& rfidCardIndex, const std::string& value,
                                                  LockOptions lock) const {
    const Bytes bytes(value.begin(), value.end());
    if (!utf8Text(bytes)) return sledError("Input data not valid");
    Bytes payload(std::begin(kTextHeader), std::end(kTextHeader));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return writeRecord(device, rfidCardIndex, ContainerDict{payload, "T"}, Tnf::nfcWellKnown, lock);
}

Result cVardaOmniraDelegate::processWriteNdefUri(const std::shared_ptr<Tavrix>& device,
                                                 const RfidCardIndexStruct& rfidCardIndex, const std::string& value,
                                                 LockOptions lock) const {
    const std::optional<Bytes> payload = replaceUrlHeadWithEnumChar(value);
    if (!payload) return sledError("Not a valid URI");
    return writeRecord(device, rfidCardIndex, ContainerDict{*payload, "U"}, Tnf::nfcWellKnown, lock);
}

Result cVardaOmniraDelegate::processWriteNdefMimeString(const std::shared_ptr<Tavrix>& device,
                                                        const RfidCardIndexStruct& rfidCardIndex,
                                                        const std::string& value, LockOptions lock) const {
    const Bytes bytes(value.begin(), value.end());
    if (!utf8Text(bytes)) return sledError("Input data not valid");
    return writeRecord(device, rfidCardIndex, ContainerDict{bytes, "text/plain"}, Tnf::media, lock);
}

std::optional<Bytes> cVardaOmniraDelegate::replaceUrlHeadWithEnumChar(const std::string& text) {
    for (unsigned char c : text)
        if (c > 0x7F) return std::nullopt;
    for (const CustomNdef::UriEnum& row : CustomNdef::uriEnum()) {
        const std::string& prefix = row.protocolString;
        if (prefix.empty() || text.compare(0, prefix.size(), prefix) != 0 || prefix.size() > text.size()) continue;
        Bytes payload{row.hex};
        payload.insert(payload.end(), text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end());
        return payload;
    }
    Bytes payload{0x00};
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

Result cVardaOmniraDelegate::processCorrectCardType(const std::shared_ptr<Tavrix>& device,
                                                    const RfidCardIndexStruct& cardIndexStruct,
                                                    std::span<const std::uint8_t> data, bool isNdef,
                                                    LockOptions lock) const {
    const bool locking = lowercasedText(rawValue(lock)) == "lock";
    switch (cardIndexStruct.info ? cardIndexStruct.info->type : 0) {
    case static_cast<int>(supportedCards::mifareClassic):
        return Classic1k::writeClassic1k(device, cardIndexStruct, data, isNdef, locking);
    case static_cast<int>(supportedCards::ultralight):
        return Ultralight::writeUltralight(device, cardIndexStruct, data, isNdef, locking);
    case static_cast<int>(supportedCards::iso15693):
        return Iso15693::writeIso15693(device, cardIndexStruct, data, isNdef, locking);
    default: return sledError("Card not supported");
    }
}
