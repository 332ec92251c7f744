#include "Sources/Sled/NdefWriteOrder.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kNdefMessageTlv = 0x03;
constexpr std::uint8_t kThreeByteLength = 0xFF;

using Bytes = std::vector<std::uint8_t>;

Bytes slice(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

std::vector<NdefWriteStep> ndefWriteSteps(std::span<const std::uint8_t> image, std::size_t tlvAt, std::size_t unit) {
    const bool longForm = tlvAt + 1 < image.size() && image[tlvAt + 1] == kThreeByteLength;
    const std::size_t lengthBegin = tlvAt + (longForm ? 2 : 1);
    const std::size_t lengthEnd = lengthBegin + (longForm ? 2 : 1);
    if (unit == 0 || tlvAt >= image.size() || image[tlvAt] != kNdefMessageTlv || lengthEnd > image.size())
        return {{0, Bytes(image.begin(), image.end())}};

    const std::size_t headUnits = (lengthEnd + unit - 1) / unit;
    const std::size_t headEnd = std::min(headUnits * unit, image.size());
    const std::size_t lengthUnit = lengthBegin / unit;

    std::vector<NdefWriteStep> steps;
    Bytes head = slice(image, 0, headEnd);
    std::fill(head.begin() + static_cast<std::ptrdiff_t>(lengthBegin),
              head.begin() + static_cast<std::ptrdiff_t>(lengthEnd), 0x00);
    steps.push_back({0, std::move(head)});
    if (headEnd < image.size()) steps.push_back({headUnits, slice(image, headEnd, image.size())});
    steps.push_back({lengthUnit, slice(image, lengthUnit * unit, headEnd)});
    return steps;
}
