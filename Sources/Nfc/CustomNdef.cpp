// The NDEF record model, the message parser and the flattening of messages.
//
// Only SR, IL and the TNF bits of a header are read. MB, ME and CF are not:
// records are read one after another until the bytes end, and each chunk of
// a chunked record comes out as a record of its own.
#include "Sources/Nfc/CustomNdef.h"

namespace {

constexpr std::uint8_t kShortRecord = 0x10;  // SR
constexpr std::uint8_t kIdLength = 0x08;     // IL
constexpr std::uint8_t kTnfMask = 0x07;

// A Smart Poster is the well-known type "Sp".
bool isSmartPoster(const CustomNdef::NFCNDEFPayload& record) {
    return record.typeNameFormat == CustomNdef::NFCTypeNameFormat::nfcWellKnown && record.type.size() == 2 &&
           record.type[0] == 'S' && record.type[1] == 'p';
}

CustomNdef::Bytes copyRange(std::span<const std::uint8_t> data, const CustomNdef::Positions::Range& range) {
    return CustomNdef::Bytes(data.begin() + static_cast<std::ptrdiff_t>(range.first),
                             data.begin() + static_cast<std::ptrdiff_t>(range.second));
}

}  // namespace

std::optional<CustomNdef::NFCTypeNameFormat> CustomNdef::typeNameFormat(std::uint8_t rawValue) {
    if (rawValue > static_cast<std::uint8_t>(NFCTypeNameFormat::unchanged)) return std::nullopt;
    return static_cast<NFCTypeNameFormat>(rawValue);
}

std::uint32_t CustomNdef::getInt32(const DataPtr& dataPtr, std::size_t begin) {
    const auto& d = dataPtr.data;
    return (static_cast<std::uint32_t>(d[begin]) << 24) | (static_cast<std::uint32_t>(d[begin + 1]) << 16) |
           (static_cast<std::uint32_t>(d[begin + 2]) << 8) | static_cast<std::uint32_t>(d[begin + 3]);
}

std::optional<CustomNdef::Positions> CustomNdef::getPositions(const DataPtr& dataPtr, std::size_t begin) {
    const std::size_t n = dataPtr.data.size();
    // Header byte, type length and at least one byte of payload length.
    if (begin + 3 > n) return std::nullopt;
    const std::uint8_t header = dataPtr.data[begin];
    const std::uint64_t typeLength = dataPtr.data[begin + 1];

    std::uint64_t payloadLength = 0;
    std::size_t next = 0;
    if (header & kShortRecord) {
        payloadLength = dataPtr.data[begin + 2];
        next = begin + 3;
    } else {
        if (begin + 6 > n) return std::nullopt;
        // Read unsigned and added up in 64 bits: a length past the bytes,
        // however large, fails the caller's bounds check.
        payloadLength = getInt32(dataPtr, begin + 2);
        next = begin + 6;
    }

    std::uint64_t idLength = 0;
    const bool hasId = header & kIdLength;
    if (hasId) {
        if (next + 1 > n) return std::nullopt;
        idLength = dataPtr.data[next];
        next += 1;
    }

    const std::uint64_t s = next;
    Positions positions;
    positions.type = {s, s + typeLength};
    if (hasId) {
        positions.id = Positions::Range{s + typeLength, s + typeLength + idLength};
        positions.payload = {s + typeLength + idLength, s + typeLength + idLength + payloadLength};
    } else {
        positions.payload = {s + typeLength, s + typeLength + payloadLength};
    }
    return positions;
}

std::optional<CustomNdef::Message> CustomNdef::getMessage(std::span<const std::uint8_t> data) {
    auto message = std::make_shared<NFCNDEFMessage>();
    const DataPtr dataPtr{data};
    const std::uint64_t n = data.size();
    if (n == 0) return message;

    std::uint64_t b = 0;
    while (b < n) {
        const std::optional<Positions> positions = getPositions(dataPtr, static_cast<std::size_t>(b));
        // The payload ends last, so this also covers the type and the ID.
        if (!positions || positions->payload.second > n) return std::nullopt;

        const std::uint8_t tnf = data[static_cast<std::size_t>(b)] & kTnfMask;
        const NFCTypeNameFormat format = typeNameFormat(tnf).value_or(NFCTypeNameFormat::unknown);
        message->records.push_back(std::make_shared<NFCNDEFPayload>(
            positions->id ? copyRange(data, *positions->id) : Bytes{}, copyRange(data, positions->payload),
            copyRange(data, positions->type), format));
        b = positions->payload.second;
    }
    return message;
}

std::optional<CustomNdef::Records> CustomNdef::getReturnPayloads(const Messages& messages) {
    Records result;
    for (const Message& message : messages) {
        for (const Record& record : message->records) {
            if (record->typeNameFormat == NFCTypeNameFormat::empty) continue;
            if (isSmartPoster(*record)) {
                // The poster's content stands for the whole list; what came
                // before and what follows is not reported.
                const std::optional<Message> inner = getMessage(record->payload);
                if (!inner) return std::nullopt;
                return (*inner)->records;
            }
            result.push_back(record);
        }
    }
    return result;
}
