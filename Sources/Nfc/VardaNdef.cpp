// The NFC Forum tag TLV walk, the one-record message builder, TLV wrapping
// and block padding.
#include "Sources/Nfc/VardaNdef.h"

#include <limits>

namespace {

// A Null TLV is this single byte, with neither a length nor a value after it.
constexpr std::uint8_t kNullTlv = 0x00;
constexpr std::uint8_t kNdefMessageTlv = 0x03;
constexpr std::uint8_t kTerminatorTlv = 0xFE;
// In the length position this value is not a length: it announces that the real length follows in
// two more bytes.
constexpr std::uint8_t kThreeByteLength = 0xFF;

// These three are flag bits of a record's first byte and are combined there with the type name
// format.
constexpr std::uint8_t kMessageBegin = 0x80;
constexpr std::uint8_t kMessageEnd = 0x40;
constexpr std::uint8_t kShortRecord = 0x10;

constexpr std::size_t kMaxTlvLength = 0xFFFF;

}  // namespace

// Walks the TLVs from the start of `data`, handing each whole one (type and
// value) to `take`. Answers true when the walk ends at a Terminator TLV, false
// when it runs out of bytes, or a length field or value is cut short by their
// end (what was read whole before it is taken).
template <typename Take>
static bool walkTlvs(std::span<const std::uint8_t> data, Take&& take) {
    const std::size_t n = data.size();
    std::size_t offset = 0;
    while (offset < n) {
        const std::uint8_t type = data[offset];
        if (type == kNullTlv) {
            offset += 1;
            continue;
        }
        // Tested before a length is looked for, because a terminator may be the very last byte of
        // the data.
        if (type == kTerminatorTlv) return true;

        std::size_t length = 0;
        std::size_t valueStart = 0;
        if (offset + 1 >= n) return false;
        if (data[offset + 1] == kThreeByteLength) {
            // The long form needs four header bytes. For 03 FF 01 2C at offset 0 the length is
            // 0x012C, or 300, and the value starts at offset 4.
            if (offset + 4 > n) return false;
            length = (static_cast<std::size_t>(data[offset + 2]) << 8) | data[offset + 3];
            valueStart = offset + 4;
        } else {
            length = data[offset + 1];
            valueStart = offset + 2;
        }
        // The checks above keep valueStart at or below n, so this subtraction cannot wrap. A
        // length equal to the remainder is accepted, and so is a zero length.
        if (length > n - valueStart) return false;

        // The value is a view into data, so a taker that keeps it must copy it.
        take(type, data.subspan(valueStart, length));
        offset = valueStart + length;
    }
    return false;
}

std::vector<VardaNdef::st_Tlv> VardaNdef::parseTlvs(std::span<const std::uint8_t> data) {
    std::vector<st_Tlv> tlvs;
    // The walk's answer is dropped: an area without a terminator still gives the TLVs read whole.
    walkTlvs(data, [&](std::uint8_t type, std::span<const std::uint8_t> value) {
        tlvs.push_back(st_Tlv{type, Bytes(value.begin(), value.end())});
    });
    return tlvs;
}

bool VardaNdef::tlvWalkEnds(std::span<const std::uint8_t> data) {
    return walkTlvs(data, [](std::uint8_t, std::span<const std::uint8_t>) {});
}

CustomNdef::Messages VardaNdef::parseNdefMessages(const std::vector<st_Tlv>& tlvs) {
    CustomNdef::Messages messages;
    for (const st_Tlv& tlv : tlvs) {
        if (tlv.type != kNdefMessageTlv) continue;
        // A value that getMessage answers none for is passed over, and the messages around it are
        // kept.
        if (std::optional<CustomNdef::Message> message = CustomNdef::getMessage(tlv.data))
            messages.push_back(std::move(*message));
    }
    return messages;
}

std::optional<std::vector<PayloadDictionary>> VardaNdef::getReturnNfcCardValuesFromRawData(
    std::span<const std::uint8_t> data) {
    const std::optional<CustomNdef::Records> records =
        CustomNdef::getReturnPayloads(parseNdefMessages(parseTlvs(data)));
    if (!records) return std::nullopt;
    return CustomNdef::getReturnStrings(*records);
}

VardaNdef::Bytes VardaNdef::addPaddingBytes(std::span<const std::uint8_t> data, int amount) {
    Bytes padded(data.begin(), data.end());
    // Must come before the cast: zero would make the remainder below a division by zero, and a
    // negative amount would turn into a huge size.
    if (amount < 1) return padded;
    // Only up to the next block boundary: bytes that already end on one stay
    // as they are, so a message that exactly fills a card still fits it.
    const std::size_t a = static_cast<std::size_t>(amount);
    // For 18 bytes and an amount of 4 the rest is 2, so two zero bytes bring the size to 20.
    const std::size_t rest = padded.size() % a;
    if (rest != 0) padded.resize(padded.size() + (a - rest), 0x00);
    return padded;
}

VardaNdef::Bytes VardaNdef::wrapDataIntoTlv(std::span<const std::uint8_t> data, bool isNdef) {
    Bytes tlv;
    if (!isNdef || data.size() > kMaxTlvLength) return tlv;
    // Five covers the type byte, at most three length bytes and the terminator.
    tlv.reserve(data.size() + 5);
    tlv.push_back(kNdefMessageTlv);
    // 254 is the largest length one byte can hold, as 0xFF marks the long form. A message of 255
    // bytes gets the length field FF 00 FF.
    if (data.size() < 0xFF) {
        tlv.push_back(static_cast<std::uint8_t>(data.size()));
    } else {
        tlv.push_back(kThreeByteLength);
        tlv.push_back(static_cast<std::uint8_t>(data.size() >> 8));
        tlv.push_back(static_cast<std::uint8_t>(data.size()));
    }
    tlv.insert(tlv.end(), data.begin(), data.end());
    tlv.push_back(kTerminatorTlv);
    return tlv;
}

std::optional<VardaNdef::Bytes> VardaNdef::generateNdefMessage(const ContainerDict& value,
                                                               CustomNdef::NFCTypeNameFormat tnfType) {
    if (!value.mime_type || !value.data) return std::nullopt;
    const std::string& type = *value.mime_type;
    const Bytes& payload = *value.data;
    // The record stores the type's length in one byte, hence the limit.
    if (type == "unknown" || type.size() > 0xFF) return std::nullopt;
    // The cast matters where char is signed: a byte above 0x7F would be negative there and pass
    // the comparison.
    for (char c : type)
        if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

    const std::uint8_t tnf = CustomNdef::rawValue(tnfType);
    Bytes message;
    message.reserve(6 + type.size() + payload.size());
    // Unlike in a TLV, 0xFF is an ordinary length here, so 255 bytes still fit the short form.
    // With a tnf of 2 the first byte is 0xD2.
    if (payload.size() <= 0xFF) {
        message.push_back(kMessageBegin | kMessageEnd | kShortRecord | tnf);
        message.push_back(static_cast<std::uint8_t>(type.size()));
        message.push_back(static_cast<std::uint8_t>(payload.size()));
    } else {
        // Without the short record flag a reader expects four length bytes, highest first: 300 is
        // written as 00 00 01 2C.
        message.push_back(kMessageBegin | kMessageEnd | tnf);
        message.push_back(static_cast<std::uint8_t>(type.size()));
        const auto length = static_cast<std::uint32_t>(payload.size());
        message.push_back(static_cast<std::uint8_t>(length >> 24));
        message.push_back(static_cast<std::uint8_t>(length >> 16));
        message.push_back(static_cast<std::uint8_t>(length >> 8));
        message.push_back(static_cast<std::uint8_t>(length));
    }
    // No flag for an ID is set, so the type follows the payload length directly.
    message.insert(message.end(), type.begin(), type.end());
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}
