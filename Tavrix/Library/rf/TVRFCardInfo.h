#pragma once
// A card the RF reader detected.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TVRFCardInfo {
public:
    int cardIndex = 0;
    int type = 0;
    std::string typeStr;
    std::vector<std::uint8_t> UID;
    int ATQA = 0;
    int SAK = 0;
    int AFI = 0;
    int DSFID = 0;
    std::int32_t blockSize = 0;
    std::int32_t nBlocks = 0;
    std::vector<std::uint8_t> felicaPMm;
    std::optional<std::vector<std::uint8_t>> felicaRequestData;
};
