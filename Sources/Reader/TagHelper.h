#pragma once
// Turns the reader library's tag records into tag texts.
#include <string>

#include "Quorvel/TagRecord.h"

class TagHelper {
public:
    // The first idLength ID bytes as two lowercase hexadecimal digits each;
    // "" when idLength is below 1. A length beyond the record's 64 ID bytes
    // is taken as 64.
    static std::string getStringFromTag(const TagRecord& record);
};
