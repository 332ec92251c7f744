// Decrypted stripe blocks into track decoding: the device's split of a
// decrypted block into tracks 1 and 2 with the payment-card parse, and the
// library's splits of plain track data (markers, JIS, the length-prefixed
// layout) with its own parse of the texts they give.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Sources/Sled/StripeTracks.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto tracks = stripeTracks(bytes))
        Tavrix::sharedDevice().msExtractFinancialCard(tracks->track1, tracks->track2);

    for (bool reverse : {false, true}) {
        const auto tracks = TVUNIGlobals::msExtractTracks(bytes, reverse);
        auto text = [&](const char* key) -> std::optional<std::string> {
            const auto it = tracks.find(key);
            return it == tracks.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        TVUNIGlobals::msProcessFinancialCard(text("track1"), text("track2"));
    }
    Tavrix::sharedDevice().processPlainCardData(bytes, 0);
    return 0;
}
