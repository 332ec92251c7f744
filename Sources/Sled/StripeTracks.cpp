#include "Sources/Sled/StripeTracks.h"

#include <algorithm>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Sources/Sled/Crypto.h"

namespace {

constexpr std::size_t kSkipped = 20;
constexpr std::uint8_t kTrack1 = 0xF1, kTrack2 = 0xF2, kTrack3 = 0xF3, kEnd = 0x00;

using Area = std::span<const std::uint8_t>;

std::optional<std::size_t> firstOf(Area area, std::uint8_t marker) {
    const auto it = std::find(area.begin(), area.end(), marker);
    if (it == area.end()) return std::nullopt;
    return static_cast<std::size_t>(it - area.begin());
}

// The first of the markers that the area holds, tried in order.
std::optional<std::size_t> firstOfInOrder(Area area, std::initializer_list<std::uint8_t> markers) {
    for (std::uint8_t marker : markers)
        if (auto at = firstOf(area, marker)) return at;
    return std::nullopt;
}

// The bytes strictly between start and end as ASCII text ("" when end does
// not lie after start, none for a byte above 0x7F). The text's room is taken
// at once, so that no copy of track bytes is left behind by a reallocation.
std::optional<std::string> track(Area area, std::optional<std::size_t> start, std::optional<std::size_t> end) {
    if (!start || !end || *end <= *start) return std::string();
    std::string text;
    text.reserve(*end - *start - 1);
    for (std::size_t i = *start + 1; i < *end; ++i) {
        if (area[i] > 0x7F) return std::nullopt;
        text.push_back(static_cast<char>(area[i]));
    }
    return text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decryptStripe(const std::optional<std::vector<std::uint8_t>>& data,
                                                       std::span<const std::uint8_t> key) {
    if (!data) return std::nullopt;
    return Crypto::AESDecryptWithKey(*data, key);
}

std::optional<StripeTracks> stripeTracks(std::span<const std::uint8_t> plain) {
    Area area = plain.size() > kSkipped ? plain.subspan(kSkipped) : Area();
    // The head ends the tracks with a 0x00 and its CRC: markers are looked for
    // only before that 0x00, so a CRC byte of 0xF2 or 0xF3 is no track's end.
    if (const auto end = firstOf(area, kEnd)) area = area.first(*end + 1);
    auto track1 = track(area, firstOf(area, kTrack1), firstOfInOrder(area, {kTrack2, kTrack3, kEnd}));
    auto track2 = track(area, firstOf(area, kTrack2), firstOfInOrder(area, {kTrack3, kEnd}));
    if (!track1 || !track2) {
        for (auto* text : {&track1, &track2})
            if (*text) CommonCrypto::wipe(**text);
        return std::nullopt;
    }
    return StripeTracks{std::move(*track1), std::move(*track2)};
}
