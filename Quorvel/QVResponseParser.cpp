#include "Quorvel/QVResponseParser.h"

#include <algorithm>
#include <cstring>

#include "Quorvel/QVPacketReader.h"
#include "Quorvel/QVProtocol.h"

namespace {

// Steps of the tag-list parse, in the order one tag's AVPs come.
enum class Step { LogicalSource, ReadPoint, Timestamp, TagType, IdLength, Id, Status };

constexpr int kMaxIdLength = static_cast<int>(sizeof(TagRecord::idBytes));

// A short AVP of `type` at readPos: its value, or nothing when there is no
// such AVP (the value alone cannot tell, as -3 is also a valid value).
std::optional<int> shortAvp(IOBuffer& buf, std::uint16_t type) {
    const std::uint32_t before = buf.readPos;
    const int value = getShortAVP(buf, type);
    if (buf.readPos == before) return std::nullopt;
    return value;
}

std::optional<int> statusAvp(IOBuffer& buf) {
    const std::uint32_t before = buf.readPos;
    const int value = getAVPStatus(buf);
    if (buf.readPos == before) return std::nullopt;
    return value;
}

// Copies a parse buffer of the received bytes: `size` is the byte count.
IOBuffer parseBufferOf(std::span<const std::uint8_t> bytes) {
    IOBuffer buf;
    buf.data.reserve(bytes.size());
    for (std::uint8_t b : bytes) buf.data.push_back(b);
    buf.size = static_cast<std::uint32_t>(bytes.size());
    buf.readPos = 0;
    return buf;
}

// The header's total length when the header is valid and its length agrees
// with the bytes received; else 0.
int checkedTotalLength(IOBuffer& buf) {
    const int total = checkHeader(buf);
    if (total < static_cast<int>(qv::kHeaderSize) || static_cast<std::size_t>(total) != buf.data.size()) return 0;
    return total;
}

void copyText(char* field, std::size_t fieldSize, const std::string& text) {
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), text.size() < fieldSize ? text.size() : fieldSize);
}

}  // namespace

int getIDsAVP(IOBuffer& buf, ParsedTagList& list) {
    if (buf.readPos >= buf.end()) return qv::kResultNoStatus;

    int status = qv::kResultNoStatus;
    int tagType = 1;
    Step step = Step::LogicalSource;
    ParsedTag current;

    while (buf.readPos < buf.end()) {
        const int type = ShowAVP(buf);
        if (type == qv::kAvpLogicalSource) {
            step = Step::LogicalSource;
        } else if (type == qv::kAvpStatus) {
            step = Step::Status;
        }

        switch (step) {
        case Step::LogicalSource: {
            auto source = getStringAVP(buf, qv::kAvpLogicalSource, qv::kMaxLogicalSource);
            if (!source) return qv::kResultBadAvp;
            current = ParsedTag{};  // a new group; an unfinished one is dropped
            current.logicalSource = std::move(*source);
            step = Step::ReadPoint;
            break;
        }
        case Step::ReadPoint: {
            auto point = getStringAVP(buf, qv::kAvpReadPoint, qv::kMaxReadPoint);
            if (!point) return qv::kResultBadAvp;
            current.readPoint = std::move(*point);
            step = Step::Timestamp;
            break;
        }
        case Step::Timestamp: {
            const std::uint64_t stamp = getTimeStampAVP(buf, qv::kAvpTimestamp);
            if (stamp == ~std::uint64_t{0}) return qv::kResultBadAvp;
            current.timestamp = stamp;
            step = Step::TagType;
            break;
        }
        case Step::TagType: {
            auto value = shortAvp(buf, qv::kAvpTagType);
            if (!value) return qv::kResultBadAvp;
            if (*value >= 0 && *value <= 5) tagType = *value;  // else the previous tag's type
            current.tagType = tagType;
            step = Step::IdLength;
            break;
        }
        case Step::IdLength: {
            auto value = shortAvp(buf, qv::kAvpTagIdLength);
            // A record holds at most 64 ID bytes; 0 or negative is no ID.
            if (!value || *value <= 0 || *value > kMaxIdLength) return qv::kResultBadAvp;
            current.idLength = *value;
            step = Step::Id;
            break;
        }
        case Step::Id: {
            auto id = getDataAVP(buf, qv::kAvpTagId, 0);
            if (!id || id->size() < static_cast<std::size_t>(current.idLength)) return qv::kResultBadAvp;
            id->resize(static_cast<std::size_t>(current.idLength));
            current.idBytes = std::move(*id);
            TagArrayAdd(list, std::move(current));
            current = ParsedTag{};
            step = Step::LogicalSource;
            break;
        }
        case Step::Status: {
            auto value = statusAvp(buf);
            if (!value) return qv::kResultBadAvp;
            status = *value;
            break;
        }
        }
    }
    return status;
}

int QVRFID_declaredPacketLen(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < qv::kHeaderSize) return 0;
    IOBuffer buf = parseBufferOf(bytes.first(qv::kHeaderSize));
    return std::max(checkHeader(buf), 0);
}

int QVRFID_verifyPacketLen(std::span<const std::uint8_t> bytes) {
    const int total = QVRFID_declaredPacketLen(bytes);
    return total > 0 && static_cast<std::size_t>(total) == bytes.size() ? 0 : 1;
}

int QVRFID_ResponseFirmwareRelease(std::span<const std::uint8_t> bytes, std::string& text) {
    if (bytes.size() < qv::kHeaderSize) return qv::kResultBadPacket;
    IOBuffer buf = parseBufferOf(bytes);
    const int total = checkedTotalLength(buf);
    if (total == 0) {
        text = std::string(qv::kErrorPrefix) + qv::kErrorCheckHeader;
        return qv::kResultBadPacket;
    }
    buf.size = static_cast<std::uint32_t>(total);
    if (!CheckCommand(buf, qv::kCommandFirmwareRelease)) {
        text = std::string(qv::kErrorPrefix) + qv::kErrorCheckCommand;
        return qv::kResultBadPacket;
    }
    if (ShowAVP(buf) == qv::kAvpFirmwareRelease) {
        if (auto release = getStringAVP(buf, qv::kAvpFirmwareRelease, qv::kMaxFirmwareText)) {
            if (release->size() > qv::kFirmwareTextShown) release->resize(qv::kFirmwareTextShown);
            text = std::move(*release);
            return qv::kResultOk;
        }
    }
    text = qv::kErrorAvp;
    if (auto status = statusAvp(buf)) return *status;
    return qv::kResultBadAvp;
}

int QVRFID_ResponseInventory(std::span<const std::uint8_t> bytes, std::vector<TagRecord>& records, int& recordCount) {
    records.clear();
    recordCount = 0;
    if (bytes.size() < qv::kHeaderSize) return qv::kResultBadPacket;
    IOBuffer buf = parseBufferOf(bytes);
    const int total = checkedTotalLength(buf);
    if (total == 0) return qv::kResultBadPacket;
    buf.size = static_cast<std::uint32_t>(total);
    if (!CheckCommand(buf, qv::kCommandInventory)) return qv::kResultBadPacket;

    ParsedTagList list;
    const int result = getIDsAVP(buf, list);

    recordCount = static_cast<int>(list.count());
    records.reserve(list.count());
    while (list.count() > 0) {
        ParsedTag tag = TagArrayRem(list);
        TagRecord record = emptyTagRecord();
        record.idLength = static_cast<std::int16_t>(tag.idLength);
        record.tagType = tag.tagType;
        if (!tag.idBytes.empty()) std::memcpy(record.idBytes, tag.idBytes.data(), tag.idBytes.size());
        copyText(record.logicalSource, sizeof record.logicalSource, tag.logicalSource);
        copyText(record.readPoint, sizeof record.readPoint, tag.readPoint);
        records.push_back(record);
    }
    return result;
}
