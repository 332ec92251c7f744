#pragma once
// Our own model of NFC Forum NDEF messages and records, the parser that reads
// the bytes of one message into it, the flattening of a list of messages into
// one list of records (a Smart Poster's content lifted out), and the
// interpretation of records as NDEF record dictionaries.
//
// The card reads of the sled (through VardaNdef) and the phone's reader both
// go parse (or copy), flatten, interpret. Everything is a class-level
// operation; the class holds no state and may be used from any thread. The
// model's names repeat those of the platform's NFC framework, but the types
// are ours.
//
// An absent result (std::nullopt) means "input we cannot read"; nothing here
// reports a code or a message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Common/Utilities.h"

class CustomNdef {
public:
    CustomNdef() = delete;

    using Bytes = std::vector<std::uint8_t>;

    // The type name format (the low three bits of a record header).
    enum class NFCTypeNameFormat : std::uint8_t {
        empty = 0,
        nfcWellKnown = 1,
        media = 2,
        absoluteURI = 3,
        nfcExternal = 4,
        unknown = 5,
        unchanged = 6,
    };
    // The case of a raw value; none for 7 and above.
    static std::optional<NFCTypeNameFormat> typeNameFormat(std::uint8_t rawValue);
    static std::uint8_t rawValue(NFCTypeNameFormat format) { return static_cast<std::uint8_t>(format); }

    // One record. Shared: the flattened list holds the same objects as the
    // messages they came from.
    struct NFCNDEFPayload {
        NFCNDEFPayload(Bytes identifier, Bytes payload, Bytes type, NFCTypeNameFormat typeNameFormat)
            : identifier(std::move(identifier)),
              payload(std::move(payload)),
              type(std::move(type)),
              typeNameFormat(typeNameFormat) {}
        Bytes identifier;  // empty when the record has no ID field
        Bytes payload;
        Bytes type;
        NFCTypeNameFormat typeNameFormat;
    };
    using Record = std::shared_ptr<NFCNDEFPayload>;
    using Records = std::vector<Record>;

    struct NFCNDEFMessage {
        Records records;
    };
    using Message = std::shared_ptr<NFCNDEFMessage>;
    using Messages = std::vector<Message>;

    // Where the parts of one record lie in the message bytes: absolute
    // offsets, end exclusive. Offsets are 64-bit so that a 4-byte payload
    // length added to a start cannot wrap.
    struct Positions {
        using Range = std::pair<std::uint64_t, std::uint64_t>;
        Range type;
        Range payload;
        std::optional<Range> id;
    };

    // The bytes of the message being parsed.
    struct DataPtr {
        std::span<const std::uint8_t> data;
    };

    // One row of the URI prefix table: an identifier code and its prefix.
    struct UriEnum {
        std::uint8_t hex;
        std::string protocolString;
    };

    // The bytes of exactly one message read as records to their end; none
    // when a record's header or payload lies past the end. Empty bytes give
    // a message without records.
    static std::optional<Message> getMessage(std::span<const std::uint8_t> data);
    // The records of all messages in order, without empty records; a Smart
    // Poster ends the walk and its inner records are the answer. None when
    // that inner message cannot be read.
    static std::optional<Records> getReturnPayloads(const Messages& messages);
    // One NDEF record dictionary per record that can be interpreted, in
    // order; a record that cannot is left out, with a line on standard
    // error. None when there are records and not one of them can be.
    static std::optional<std::vector<PayloadDictionary>> getReturnStrings(const Records& records);

    // The URI identifier codes 0x00 to 0x23 with their prefixes, in code
    // order.
    static const std::vector<UriEnum>& uriEnum();

private:
    // The positions of the record whose header starts at begin; none when
    // the header itself runs past the end.
    static std::optional<Positions> getPositions(const DataPtr& dataPtr, std::size_t begin);
    // Four bytes from begin, unsigned big-endian; the caller checks the bounds.
    static std::uint32_t getInt32(const DataPtr& dataPtr, std::size_t begin);

    static std::optional<PayloadDictionary> processRecord(const NFCNDEFPayload& record);
    static std::optional<PayloadDictionary> processWellKnown(const NFCNDEFPayload& record);
    static std::optional<std::string> processWellKnownUri(const Bytes& data);
    static std::string getStringFromHex(std::uint8_t byte);
    static std::pair<std::string, std::string> processWellKnownText(const Bytes& data);
    // The bytes from begin to end as UTF-16: in the byte order a leading
    // byte-order mark gives (the mark is not text), else big-endian.
    static std::string getUtf16Text(const Bytes& data, std::size_t begin, std::size_t end);
};
