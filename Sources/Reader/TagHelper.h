#pragma once
// Turns the reader library's tag records into tag texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Quorvel/TagRecord.h"

class TagHelper {
public:
    // The first idLength ID bytes as two lowercase hexadecimal digits each;
    // "" when idLength is below 1. A length beyond the record's 64 ID bytes
    // is taken as 64.
    static std::string getStringFromTag(const TagRecord& record);
    // `length` bytes as two lowercase hexadecimal digits each.
    static std::string getStringFromBytes(const std::uint8_t* bytes, std::size_t length);
    // The number of ID bytes of a record that count: idLength, within 0 and 64.
    static std::size_t idLengthOf(const TagRecord& record);
};
