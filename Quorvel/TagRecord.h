#pragma once
// One inventoried tag as the reader object hands it out. The inventory parse
// fills idBytes, idLength, logicalSource, readPoint and tagType; the rest
// stays zero (a new record is all zero). Text fields are NUL-padded; a text that fills its whole field
// has no NUL, so read them with the accessors.
#include <cstdint>
#include <cstring>
#include <string>

struct TagRecord {
    std::uint8_t idBytes[64]{};
    std::int16_t idLength = 0;
    char logicalSource[30]{};
    char readPoint[5]{};
    std::int32_t tagType = 0;
    std::int16_t rssi = 0;
    std::uint8_t extraBytes[64]{};
    std::int16_t extraLength = 0;

    std::string logicalSourceText() const {
        return std::string(logicalSource, strnlen(logicalSource, sizeof logicalSource));
    }
    std::string readPointText() const { return std::string(readPoint, strnlen(readPoint, sizeof readPoint)); }
};

// An all-zero record.
inline TagRecord emptyTagRecord() { return TagRecord{}; }
