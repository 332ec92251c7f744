#pragma once
// The simulated reader's own view of the wire: a decoder that cuts the
// host's byte stream into request packets and reads their attribute-value
// pairs, and an encoder of answers. Written from the packet layout alone
// (header: marker 0x8001 for requests / 0x0001 for answers, message id,
// vendor 0x00005358, total length; AVPs: reserved, length, type, value; all
// big-endian).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct ReaderAvp {
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value;
};

// One request as the reader decoded it.
struct ReaderRequest {
    std::uint16_t messageId = 0;
    std::uint16_t command = 0;      // value of the first (command) AVP; 0 when missing
    std::vector<ReaderAvp> avps;    // every AVP, the command AVP included
    std::vector<std::uint8_t> raw;  // the whole packet
    bool wellFormed = false;        // AVPs tile the packet exactly, command AVP first

    // Value of the first AVP of `type`, if any.
    const ReaderAvp* find(std::uint16_t type) const;
    // The logical source of an inventory request, its bytes up to the NUL
    // (the whole value when it has none).
    std::optional<std::string> logicalSource() const;
    bool asksRssi() const;
};

// Cuts a byte stream into request packets. Bytes that cannot start a
// request (wrong marker or vendor, a length below 10) are skipped one at a
// time and counted.
class RequestDecoder {
public:
    std::vector<ReaderRequest> feed(std::span<const std::uint8_t> bytes);
    void reset();
    std::size_t skippedBytes() const { return skipped_; }

private:
    std::vector<std::uint8_t> pending_;
    std::size_t skipped_ = 0;
};

// Decodes one whole packet (no framing); nothing when it is no request.
std::optional<ReaderRequest> decodeRequest(std::span<const std::uint8_t> packet);

// Answer encoder: header with the response marker, then AVPs; finish()
// writes the total length.
class AnswerWriter {
public:
    explicit AnswerWriter(std::uint16_t messageId, std::uint16_t marker = 0x0001);
    AnswerWriter& u16(std::uint16_t type, std::uint16_t value);
    AnswerWriter& bytes(std::uint16_t type, std::span<const std::uint8_t> value);
    AnswerWriter& text(std::uint16_t type, const std::string& text, bool withNul = true);
    // An AVP head with a length of its own choosing and the given value bytes.
    AnswerWriter& rawAvp(std::uint16_t length, std::uint16_t type, std::span<const std::uint8_t> value);
    std::size_t size() const { return out_.size(); }
    // The packet, its header length set to the byte count (or to `length`).
    std::vector<std::uint8_t> finish(std::optional<std::uint16_t> length = std::nullopt);

private:
    std::vector<std::uint8_t> out_;
};

}  // namespace sim
