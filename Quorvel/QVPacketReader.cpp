#include "Quorvel/QVPacketReader.h"

#include "Quorvel/QVProtocol.h"

namespace {

std::uint16_t u16At(const IOBuffer& buf, std::uint32_t pos) {
    return static_cast<std::uint16_t>((buf.data[pos] << 8) | buf.data[pos + 1]);
}

std::uint32_t u32At(const IOBuffer& buf, std::uint32_t pos) {
    return (static_cast<std::uint32_t>(buf.data[pos]) << 24) | (static_cast<std::uint32_t>(buf.data[pos + 1]) << 16) |
           (static_cast<std::uint32_t>(buf.data[pos + 2]) << 8) | buf.data[pos + 3];
}

// The AVP at readPos, checked: reserved 0, a length that covers its head
// and ends inside the packet.
struct Avp {
    std::uint32_t start;
    std::uint16_t length;
    std::uint16_t type;
    std::uint32_t value() const { return start + static_cast<std::uint32_t>(qv::kAvpHeadSize); }
    std::uint32_t valueLength() const { return length - static_cast<std::uint32_t>(qv::kAvpHeadSize); }
};

std::optional<Avp> avpAt(const IOBuffer& buf) {
    if (buf.remaining() < qv::kAvpHeadSize) return std::nullopt;
    const std::uint32_t p = buf.readPos;
    if (u16At(buf, p) != 0) return std::nullopt;
    const std::uint16_t length = u16At(buf, p + 2);
    if (length < qv::kAvpHeadSize || length > buf.remaining()) return std::nullopt;
    return Avp{p, length, u16At(buf, p + 4)};
}

std::optional<Avp> avpOfType(const IOBuffer& buf, std::uint16_t type) {
    auto avp = avpAt(buf);
    if (!avp || avp->type != type) return std::nullopt;
    return avp;
}

}  // namespace

int checkHeader(IOBuffer& buf) {
    if (buf.remaining() < qv::kHeaderSize) return 0;
    const std::uint32_t p = buf.readPos;
    if (u16At(buf, p) != qv::kResponseMarker || u32At(buf, p + 4) != qv::kVendorNumber) return 0;
    const int total = u16At(buf, p + 8);
    buf.readPos += static_cast<std::uint32_t>(qv::kHeaderSize);
    return total;
}

int checkHeader2(IOBuffer& buf) { return checkHeader(buf); }

int checkAVPHeader(IOBuffer& buf) {
    if (buf.remaining() < 4) return 0;
    if (u16At(buf, buf.readPos) != 0) return 0;
    const int length = u16At(buf, buf.readPos + 2);
    buf.readPos += 4;
    return length;
}

int CheckCommand(IOBuffer& buf, std::uint16_t command) {
    auto avp = avpOfType(buf, qv::kAvpCommand);
    if (!avp || avp->length != 8 || u16At(buf, avp->value()) != command) return 0;
    buf.readPos += avp->length;
    return 1;
}

int ShowAVP(const IOBuffer& buf) {
    if (buf.remaining() < qv::kAvpHeadSize) return -1;
    return u16At(buf, buf.readPos + 4);
}

int GetCommandID(const IOBuffer& buf) {
    if (buf.end() < qv::kHeaderSize) return -1;
    return u16At(buf, 2);
}

int GetCommand(const IOBuffer& buf) {
    if (buf.end() < 18) return -1;
    return u16At(buf, 16);
}

int GetIDLength_QueryAck(const IOBuffer& buf) {
    if (buf.end() < 22) return -1;
    return u16At(buf, 20);
}

int getShortAVP(IOBuffer& buf, std::uint16_t type) {
    auto avp = avpOfType(buf, type);
    if (!avp || avp->length != 8) return qv::kResultBadAvp;
    buf.readPos += avp->length;
    return static_cast<std::int16_t>(u16At(buf, avp->value()));
}

std::int32_t getIntAVP(IOBuffer& buf, std::uint16_t type) {
    auto avp = avpOfType(buf, type);
    if (!avp || avp->length != 10) return qv::kResultBadAvp;
    buf.readPos += avp->length;
    return static_cast<std::int32_t>(u32At(buf, avp->value()));
}

int getAVPStatus(IOBuffer& buf) {
    auto avp = avpOfType(buf, qv::kAvpStatus);
    if (!avp || avp->valueLength() < 2) return qv::kResultBadAvp;
    buf.readPos += avp->length;
    return static_cast<std::int16_t>(u16At(buf, avp->value()));
}

std::optional<std::string> getStringAVP(IOBuffer& buf, std::uint16_t type, std::size_t max) {
    auto avp = avpOfType(buf, type);
    if (!avp || avp->valueLength() > max) return std::nullopt;
    // The text must end with its NUL inside the value.
    const std::uint8_t* value = buf.data.data() + avp->value();
    std::uint32_t n = 0;
    while (n < avp->valueLength() && value[n] != 0) ++n;
    if (n == avp->valueLength()) return std::nullopt;
    buf.readPos = avp->value() + n + 1;
    return std::string(reinterpret_cast<const char*>(value), n);
}

std::optional<std::vector<std::uint8_t>> getDataAVP(IOBuffer& buf, std::uint16_t type, std::size_t max) {
    auto avp = avpOfType(buf, type);
    if (!avp || (type != qv::kAvpTagId && avp->valueLength() > max)) return std::nullopt;
    std::vector<std::uint8_t> value;
    value.reserve(avp->valueLength());
    for (std::uint32_t i = 0; i < avp->valueLength(); ++i) value.push_back(buf.data[avp->value() + i]);
    buf.readPos += avp->length;
    return value;
}

std::optional<std::vector<std::uint8_t>> getDataAVPCompact(IOBuffer& buf, std::uint16_t type) {
    if (type != qv::kAvpTagId) return std::nullopt;
    return getDataAVP(buf, type, 0);
}

std::uint64_t getTimeStampAVP(IOBuffer& buf, std::uint16_t type) {
    auto avp = avpOfType(buf, type);
    if (!avp || avp->length != 14) return ~std::uint64_t{0};
    buf.readPos += avp->length;
    const std::uint64_t low = u32At(buf, avp->value());
    const std::uint64_t high = u32At(buf, avp->value() + 4);
    return (high << 32) | low;
}
