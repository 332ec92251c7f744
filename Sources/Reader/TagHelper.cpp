#include "Sources/Reader/TagHelper.h"

#include <algorithm>

std::string TagHelper::getStringFromTag(const TagRecord& record) {
    static const char kDigits[] = "0123456789abcdef";
    if (record.idLength < 1) return "";
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(record.idLength),
                                                     sizeof record.idBytes);
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[record.idBytes[i] >> 4]);
        text.push_back(kDigits[record.idBytes[i] & 0x0F]);
    }
    return text;
}
