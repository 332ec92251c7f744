/*
 * Turns the host's bytes into requests and builds the packets that go back. RequestDecoder::feed
 * buffers bytes until the length in a header is reached, then hands that slice to decodeRequest,
 * which splits it into AVPs; an incomplete tail waits in pending_ for the next call. In the other
 * direction an AnswerWriter lays down a ten-byte header, its AVP methods all append through
 * rawAvp, and finish fills in the length last.
 */
#include "Simulator/Reader/ReaderWire.h"

namespace sim {

namespace {

constexpr std::uint16_t kRequestMarker = 0x8001;
constexpr std::uint32_t kVendor = 0x00005358;
constexpr std::size_t kHeader = 10;
constexpr std::size_t kAvpHead = 6;
constexpr std::size_t kLargestRequest = 1024;  // a longer length field is no request

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

// The pointer refers into avps, so it holds only while that vector is left unchanged.
const ReaderAvp* ReaderRequest::find(std::uint16_t type) const {
    for (const auto& avp : avps)
        if (avp.type == type) return &avp;
    return nullptr;
}

std::optional<std::string> ReaderRequest::logicalSource() const {
    const ReaderAvp* avp = find(251);
    if (!avp) return std::nullopt;
    std::string text;
    for (std::uint8_t b : avp->value) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

bool ReaderRequest::asksRssi() const { return find(103) != nullptr; }

std::optional<ReaderRequest> decodeRequest(std::span<const std::uint8_t> packet) {
    if (packet.size() < kHeader) return std::nullopt;
    const std::uint8_t* p = packet.data();
    if (be16(p) != kRequestMarker || be32(p + 4) != kVendor || be16(p + 8) != packet.size()) return std::nullopt;
    ReaderRequest request;
    request.messageId = be16(p + 2);
    request.raw.assign(packet.begin(), packet.end());
    std::size_t pos = kHeader;
    bool tiled = true;
    while (pos < packet.size()) {
        // A bad AVP ends the walk but does not reject the packet: the AVPs read so far stay, and
        // wellFormed turns false.
        if (packet.size() - pos < kAvpHead || be16(p + pos) != 0) {
            tiled = false;
            break;
        }
        const std::uint16_t length = be16(p + pos + 2);
        // The length counts its own 6-byte head. A smaller one would make the value range run
        // backwards, and zero would never advance pos. An AVP of length 8 at pos 10 has its 2-byte
        // value at 16 and moves pos to 18.
        if (length < kAvpHead || length > packet.size() - pos) {
            tiled = false;
            break;
        }
        ReaderAvp avp;
        avp.type = be16(p + pos + 4);
        avp.value.assign(p + pos + kAvpHead, p + pos + length);
        request.avps.push_back(std::move(avp));
        pos += length;
    }
    const bool commandFirst = !request.avps.empty() && request.avps[0].type == 1 && request.avps[0].value.size() == 2;
    if (commandFirst) request.command = be16(request.avps[0].value.data());
    request.wellFormed = tiled && commandFirst;
    return request;
}

std::vector<ReaderRequest> RequestDecoder::feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) pending_.push_back(b);
    std::vector<ReaderRequest> out;
    std::size_t start = 0;
    // Each pass skips one byte, takes one packet or stops for want of bytes. pending_ is trimmed
    // only after the loop, so p stays valid throughout a pass.
    for (;;) {
        const std::size_t left = pending_.size() - start;
        const std::uint8_t* p = pending_.data() + start;
        // Can these bytes start a request? Check what has arrived of the header.
        bool bad = false;
        // Each field is tested as soon as it has arrived, so noise is dropped without waiting for
        // a full header. With 80 80 01 the first 80 passes alone, but once the pair reads 0x8080
        // one byte is skipped and 80 01 lines up as the marker.
        if (left >= 1 && p[0] != (kRequestMarker >> 8)) bad = true;
        if (!bad && left >= 2 && be16(p) != kRequestMarker) bad = true;
        if (!bad && left >= 8 && be32(p + 4) != kVendor) bad = true;
        if (!bad && left >= kHeader && (be16(p + 8) < kHeader || be16(p + 8) > kLargestRequest)) bad = true;
        if (bad) {
            ++start;
            ++skipped_;
            continue;
        }
        if (left < kHeader) break;
        const std::size_t length = be16(p + 8);
        if (left < length) break;
        if (auto request = decodeRequest(std::span(p, length))) out.push_back(std::move(*request));
        start += length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
    return out;
}

// Drops a half-received packet; skipped_ keeps counting across resets.
void RequestDecoder::reset() { pending_.clear(); }

AnswerWriter::AnswerWriter(std::uint16_t messageId, std::uint16_t marker) {
    put16(out_, marker);
    put16(out_, messageId);
    put16(out_, static_cast<std::uint16_t>(kVendor >> 16));
    put16(out_, static_cast<std::uint16_t>(kVendor));
    // Holds the place of the length at offsets 8 and 9.
    put16(out_, 0);
}

AnswerWriter& AnswerWriter::rawAvp(std::uint16_t length, std::uint16_t type, std::span<const std::uint8_t> value) {
    put16(out_, 0);
    put16(out_, length);
    put16(out_, type);
    for (std::uint8_t b : value) out_.push_back(b);
    return *this;
}

AnswerWriter& AnswerWriter::bytes(std::uint16_t type, std::span<const std::uint8_t> value) {
    return rawAvp(static_cast<std::uint16_t>(kAvpHead + value.size()), type, value);
}

AnswerWriter& AnswerWriter::u16(std::uint16_t type, std::uint16_t value) {
    const std::uint8_t v[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return bytes(type, v);
}

AnswerWriter& AnswerWriter::text(std::uint16_t type, const std::string& text, bool withNul) {
    std::vector<std::uint8_t> value;
    for (char c : text) value.push_back(static_cast<std::uint8_t>(c));
    if (withNul) value.push_back(0);
    return bytes(type, value);
}

// Returns a copy, so the writer keeps its bytes and can be finished again, for instance with
// another length.
std::vector<std::uint8_t> AnswerWriter::finish(std::optional<std::uint16_t> length) {
    const std::uint16_t n = length.value_or(static_cast<std::uint16_t>(out_.size()));
    out_[8] = static_cast<std::uint8_t>(n >> 8);
    out_[9] = static_cast<std::uint8_t>(n);
    return out_;
}

}  // namespace sim
