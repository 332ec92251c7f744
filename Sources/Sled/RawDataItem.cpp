#include "Sources/Sled/RawDataItem.h"

#include <string>

#include "Platform/Foundation/NSDataBase64.h"

std::optional<PayloadItem> rawDataItem(std::span<const std::uint8_t> data) {
    if (data.empty()) return std::nullopt;
    PayloadDictionary item{{"type", "rawData"}, {"base64Data", Foundation::base64EncodedString(data)}};
    if (std::optional<std::string> text = utf8Text(data)) item["data"] = *text;
    return PayloadItem{item};
}
