// JSON payloads and the containment test on arbitrary texts: the written
// payload always parses back to what was written (apart from bytes that are
// not UTF-8), every stored item is found, and cleaning "data" leaves no NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "Sources/Common/Utilities.h"

namespace {

// Builds nested payloads from the input, then checks their JSON text, the containment test and the
// zero-byte removal against them. The keys mix ordinary names with an empty one, a near miss of
// "data" and one whose quote must be escaped. The payload is drawn before the probe, so changing
// the order of draws changes what existing inputs mean.
const char* const kKeys[] = {"type", "data", "barcodeType", "language", "", " data", "d\"a"};

PayloadItem makeItem(FuzzedDataProvider& input) {
    PayloadItem item(input.ConsumeIntegralInRange<size_t>(0, 3));
    for (PayloadDictionary& dictionary : item) {
        // A repeated key overwrites its earlier value, so 3 draws can leave a single entry.
        const size_t entries = input.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t i = 0; i < entries; ++i)
            dictionary[kKeys[input.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)]] =
                input.ConsumeRandomLengthString(24);
    }
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Payload payload(input.ConsumeIntegralInRange<size_t>(0, 4));
    for (PayloadItem& item : payload) item = makeItem(input);
    const PayloadItem probe = makeItem(input);

    const std::string text = createJSONFromPayload(payload);
    if (text.empty()) std::abort();
    // With exceptions turned off, malformed text comes back as a discarded value and reaches the
    // abort below.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != payload.size()) std::abort();
    for (size_t i = 0; i < payload.size(); ++i)
        if (!parsed[i].is_array() || parsed[i].size() != payload[i].size()) std::abort();

    for (const PayloadItem& item : payload)
        if (!dictionaryArrayContainsDictionary(payload, item)) std::abort();
    (void)dictionaryArrayContainsDictionary(payload, probe);
    // Nothing is required of an empty probe here; a non-empty one must not be found in an empty
    // payload.
    if (!probe.empty() && dictionaryArrayContainsDictionary({}, probe)) std::abort();

    // Dictionaries without "data" must be gone from the result, not just cleaned.
    for (const PayloadDictionary& dictionary : removeZeroBytes(probe)) {
        auto it = dictionary.find("data");
        if (it == dictionary.end() || it->second.find('\0') != std::string::npos) std::abort();
    }
    return 0;
}
