/*
 * Turns hexadecimal text into bytes, and the bytes of one NDEF message into its records.
 * splitNdefMessage walks the bytes with one offset: readRecord cuts out the next raw record and
 * moves the offset on, and the loop then checks that record's flags against its place in the
 * message before storing it or joining it to the previous one. Two flags carry over from record to
 * record, one for an open chunk run and one for the end mark. The first violation stops the work
 * with a reason and no partial result.
 */
#include "Simulator/Nfc/NdefWire.h"

#include <cstddef>

namespace sim {
namespace {

// These five flags fill the upper bits of a record's header byte and the TNF the lower three. For
// example, 0xD1 is MB, ME and SR with TNF 1.
constexpr std::uint8_t kMB = 0x80;
constexpr std::uint8_t kME = 0x40;
constexpr std::uint8_t kCF = 0x20;
constexpr std::uint8_t kSR = 0x10;
constexpr std::uint8_t kIL = 0x08;
constexpr std::uint8_t kTnfEmpty = 0;
constexpr std::uint8_t kTnfUnknown = 5;
constexpr std::uint8_t kTnfUnchanged = 6;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Always returns false, so a caller can set the reason and leave in one statement.
bool fail(std::string& problem, std::string text) {
    problem = std::move(text);
    return false;
}

// One record as it stands in the bytes.
struct RawRecord {
    std::uint8_t header = 0;
    std::vector<std::uint8_t> type, id, payload;
    std::uint8_t tnf() const { return header & 0x07; }
};

// Reads the record at `at` and moves `at` past it; false when it does not
// lie whole within the bytes.
bool readRecord(std::span<const std::uint8_t> bytes, std::size_t& at, RawRecord& record, std::string& problem) {
    const std::size_t start = at;
    // Moves the offset only when enough bytes remain. Since at never passes the size, the
    // subtraction cannot wrap, whereas adding a large length to at first might.
    auto take = [&](std::size_t count) -> bool {
        if (bytes.size() - at < count) return false;
        at += count;
        return true;
    };
    const std::string where = "the record at byte " + std::to_string(start);
    // The two bytes are the header and the type length, present in every record.
    if (!take(2)) return fail(problem, where + " has no whole header");
    record.header = bytes[start];
    const std::size_t typeLength = bytes[start + 1];
    std::size_t payloadLength = 0;
    // SR selects a one-byte payload length; without it four bytes follow, highest first, so 00 00
    // 01 02 gives 258.
    if (record.header & kSR) {
        if (!take(1)) return fail(problem, where + " has no payload length");
        payloadLength = bytes[at - 1];
    } else {
        if (!take(4)) return fail(problem, where + " has no whole payload length");
        for (std::size_t i = at - 4; i < at; ++i) payloadLength = (payloadLength << 8) | bytes[i];
    }
    std::size_t idLength = 0;
    // This length byte stands after the payload length and exists only with IL set; otherwise the
    // ID stays empty.
    if (record.header & kIL) {
        if (!take(1)) return fail(problem, where + " has no ID length");
        idLength = bytes[at - 1];
    }
    auto field = [&](std::size_t length, std::vector<std::uint8_t>& out) -> bool {
        const std::size_t from = at;
        if (!take(length)) return false;
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    };
    // The order matters: type, ID and payload lie one after the other, and each call starts where
    // the previous one stopped.
    if (!field(typeLength, record.type) || !field(idLength, record.id) || !field(payloadLength, record.payload))
        return fail(problem, where + " runs past the end of the message");
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text, std::string& problem) {
    std::vector<std::uint8_t> bytes;
    // Holds the first digit of a pair, or -1 when none is waiting. Blanks leave it alone, so "4 1"
    // still gives the byte 0x41.
    int high = -1;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (blank(c)) continue;
        const int value = hexDigit(c);
        if (value < 0) {
            // The position counts from 1 and includes blanks: in "41 G" it is 4.
            problem = "character " + std::to_string(i + 1) + " is not a hexadecimal digit";
            return std::nullopt;
        }
        ++digits;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A digit is still waiting for its partner, as after "414", where three digits were counted.
    if (high >= 0) {
        problem = "an odd number of hexadecimal digits (" + std::to_string(digits) + ")";
        return std::nullopt;
    }
    return bytes;
}

std::optional<CoreNFC::NFCNDEFMessage> splitNdefMessage(std::span<const std::uint8_t> bytes, std::string& problem) {
    if (bytes.empty()) {
        problem = "the tag holds no NDEF record";
        return std::nullopt;
    }
    CoreNFC::NFCNDEFMessage message;
    bool inChunk = false;  // the last record read had CF set
    bool ended = false;    // the last record read had ME set
    std::size_t at = 0;
    // The loop must end, because a successful readRecord consumes at least three bytes: header,
    // type length and payload length.
    for (std::size_t index = 0; at < bytes.size(); ++index) {
        // Tested before reading on, so bytes after the end mark are refused whether or not they
        // form a record.
        if (ended) {
            problem = "bytes follow the record marked as the last (ME)";
            return std::nullopt;
        }
        RawRecord record;
        if (!readRecord(bytes, at, record, problem)) return std::nullopt;
        const std::string which = "record " + std::to_string(index + 1);
        // Catches both errors at once: MB missing on the first record and MB present on a later
        // one.
        if (((record.header & kMB) != 0) != (index == 0)) {
            problem = which + (index == 0 ? " lacks the first-record mark (MB)" : " is marked as the first (MB)");
            return std::nullopt;
        }
        ended = record.header & kME;
        // The bytes D0 00 00 pass here: a lone empty record with MB, ME and SR set and both
        // lengths 0.
        if (record.tnf() == kTnfEmpty && !(record.type.empty() && record.id.empty() && record.payload.empty())) {
            problem = which + " is empty (TNF 0) but has a type, ID or payload";
            return std::nullopt;
        }
        if (record.tnf() == kTnfUnknown && !record.type.empty()) {
            problem = which + " is of unknown type (TNF 5) but has a type";
            return std::nullopt;
        }
        // Joins payloads in order: "ab" with CF set, then "cd" with TNF 6 and CF clear, become one
        // record holding "abcd". IL itself is tested, so even an ID of length 0 is refused.
        if (inChunk) {
            // A further chunk of the record being joined.
            if (record.tnf() != kTnfUnchanged || !record.type.empty() || (record.header & kIL)) {
                problem = which + " continues a chunked record but is not a plain chunk (TNF 6, no type, no ID)";
                return std::nullopt;
            }
            // A record is sure to exist here, since inChunk becomes true only after a first chunk
            // was stored.
            auto& joined = message.records.back().payload;
            joined.insert(joined.end(), record.payload.begin(), record.payload.end());
        } else {
            if (record.tnf() == kTnfUnchanged) {
                problem = which + " has TNF 6 (unchanged) outside a chunked record";
                return std::nullopt;
            }
            message.records.push_back(CoreNFC::NFCNDEFPayload{std::move(record.id), std::move(record.payload),
                                                              std::move(record.type), record.tnf()});
        }
        // Set after either branch, so a chunk with CF clear closes the run and the next record
        // starts afresh.
        inChunk = record.header & kCF;
        if (inChunk && ended) {
            problem = which + " is marked as the last (ME) but a chunk should follow (CF)";
            return std::nullopt;
        }
    }
    // The bytes ran out at a record boundary without ME; inChunk tells which of the two reasons
    // applies.
    if (!ended) {
        problem = inChunk ? "the chunked record has no last chunk" : "the last record lacks its mark (ME)";
        return std::nullopt;
    }
    return message;
}

}  // namespace sim
