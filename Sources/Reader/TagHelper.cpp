#include "Sources/Reader/TagHelper.h"

#include <algorithm>

std::string TagHelper::getStringFromTag(const TagRecord& record) {
    return getStringFromBytes(record.idBytes, idLengthOf(record));
}

std::string TagHelper::getStringFromBytes(const std::uint8_t* bytes, std::size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::size_t TagHelper::idLengthOf(const TagRecord& record) {
    if (record.idLength < 1) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(record.idLength), sizeof record.idBytes);
}
