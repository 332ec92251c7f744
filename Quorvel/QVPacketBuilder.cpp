#include "Quorvel/QVPacketBuilder.h"

#include <new>

#include "Quorvel/QVProtocol.h"

std::atomic<std::uint16_t> CommandID{0};

namespace {

// Appends bytes at writePos; 0 when memory could not be had.
int append(IOBuffer& buf, const std::uint8_t* bytes, std::size_t count) {
    try {
        buf.data.resize(buf.writePos);
        for (std::size_t i = 0; i < count; ++i) buf.data.push_back(bytes[i]);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    buf.writePos += static_cast<std::uint32_t>(count);
    buf.size = buf.writePos;
    return 1;
}

int appendU16(IOBuffer& buf, std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return append(buf, b, 2);
}

int appendU32(IOBuffer& buf, std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return append(buf, b, 4);
}

int appendAvpHead(IOBuffer& buf, std::size_t valueLength, std::uint16_t type) {
    return appendU16(buf, 0) && appendU16(buf, static_cast<std::uint16_t>(qv::kAvpHeadSize + valueLength)) &&
           appendU16(buf, type);
}

}  // namespace

int makeHeaderAVP(IOBuffer& buf, std::uint16_t marker) {
    const std::uint16_t id = CommandID.fetch_add(1, std::memory_order_relaxed);
    return appendU16(buf, marker) && appendU16(buf, id) && appendU32(buf, qv::kVendorNumber) && appendU16(buf, 0);
}

int addCommandAVP(IOBuffer& buf, std::uint16_t command) {
    return appendAvpHead(buf, 2, qv::kAvpCommand) && appendU16(buf, command);
}

int addShortAVP(IOBuffer& buf, const std::uint16_t* value, std::uint16_t type) {
    if (value == nullptr) return 0;
    return appendAvpHead(buf, 2, type) && appendU16(buf, *value);
}

int addIntAVP(IOBuffer& buf, const std::uint32_t* value, std::uint16_t type) {
    if (value == nullptr) return 0;
    return appendAvpHead(buf, 4, type) && appendU32(buf, *value);
}

int addDataAVP(IOBuffer& buf, const std::uint8_t* bytes, std::size_t count, std::uint16_t type) {
    if (count > 0xFFFF - qv::kAvpHeadSize || (bytes == nullptr && count > 0)) return 0;
    return appendAvpHead(buf, count, type) && append(buf, bytes, count);
}

int addStringAVP(IOBuffer& buf, std::string_view text, std::uint16_t type) {
    // The text and its NUL, at most 30 bytes.
    std::uint8_t value[qv::kMaxLogicalSource] = {};
    std::size_t n = text.size() + 1;
    if (n > qv::kMaxLogicalSource) n = qv::kMaxLogicalSource;
    for (std::size_t i = 0; i < n && i < text.size(); ++i) value[i] = static_cast<std::uint8_t>(text[i]);
    return appendAvpHead(buf, n, type) && append(buf, value, n);
}

int addAbortAVP(IOBuffer& buf) {
    const std::uint8_t abort = 0xAB;
    return append(buf, &abort, 1);
}

void FixPacketLength(IOBuffer& buf) {
    if (buf.data.size() < qv::kHeaderSize) return;
    buf.data[8] = static_cast<std::uint8_t>(buf.size >> 8);
    buf.data[9] = static_cast<std::uint8_t>(buf.size);
}
