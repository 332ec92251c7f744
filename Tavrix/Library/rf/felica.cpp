#include "Tavrix/Library/rf/felica.h"

#include <algorithm>

#include "Tavrix/Library/rf/rf.h"

namespace rf {

namespace {

constexpr std::uint8_t kReadWithoutEncryption = 0x06;
constexpr std::size_t kIdmLength = 8;
constexpr std::size_t kMaxFrame = 254;
constexpr int kTries = 3;

}  // namespace

bool felicaInitCard(int index) {
    rfUpdateCard(index, [](Card& c) { c.blockSize = 16; });
    return true;
}

bool stInitCard(int index) {
    rfUpdateCard(index, [](Card& c) {
        c.blockSize = 4;
        c.nBlocks = 0;
    });
    return true;
}

int felicaRawCommand(int index, std::uint8_t command, std::span<const std::uint8_t> parameters,
                     std::vector<std::uint8_t>* out) {
    const Card card = rfCard(index);
    const auto idm = card.uidBytes();
    const std::size_t length = 2 + idm.size() + parameters.size();
    if (length > kMaxFrame) return TVErrors::kInvalidParameter;
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(length), command};
    frame.insert(frame.end(), idm.begin(), idm.end());
    frame.insert(frame.end(), parameters.begin(), parameters.end());
    std::vector<std::uint8_t> answer;
    const int result = rfCardTransceive(card.protocol, frame, answer);
    if (result != 0) return result;
    // Response code, IDm, data.
    if (answer.size() <= kIdmLength) return TVErrors::kTimeout;
    if (out) {
        out->assign(answer.begin(), answer.begin() + 1);
        out->insert(out->end(), answer.begin() + 1 + kIdmLength, answer.end());
    }
    return 0;
}

int felicaRead(int index, int serviceCode, int firstBlock, int* count, std::vector<std::uint8_t>& out) {
    const int n = count ? std::clamp(*count, 0, 255) : 0;
    std::vector<std::uint8_t> parameters{0x01, static_cast<std::uint8_t>(serviceCode >> 8),
                                         static_cast<std::uint8_t>(serviceCode), static_cast<std::uint8_t>(n)};
    for (int i = 0; i < n; ++i) {
        parameters.push_back(0x80);
        parameters.push_back(static_cast<std::uint8_t>(firstBlock + i));
    }
    std::vector<std::uint8_t> answer;
    int result = TVErrors::kTimeout;
    for (int attempt = 0; attempt < kTries && result == TVErrors::kTimeout; ++attempt)
        result = felicaRawCommand(index, kReadWithoutEncryption, parameters, &answer);
    if (result != 0) return result;
    // Response code, status flags 1 and 2, block count, the blocks.
    if (answer.size() < 4 || answer[1] != 0 || answer[2] != 0) return TVErrors::kCommandFailed;
    const std::size_t blocks = answer[3];
    const std::size_t available = (answer.size() - 4) / 16;
    // No more than came, and no more than were asked for.
    const std::size_t taken = std::min({blocks, available, static_cast<std::size_t>(n)});
    if (count) *count = static_cast<int>(taken);
    out.assign(answer.begin() + 4, answer.begin() + 4 + static_cast<std::ptrdiff_t>(taken * 16));
    return 0;
}

}  // namespace rf
