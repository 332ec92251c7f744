// Swipe events into the event decoder: the sled component's decoding of
// stripe events, the facade's switch on the encryption type (with default
// keys set, so the default-key checks run), and the device's decryption of
// the block with a session key.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TavrixSettings.h"

namespace {

std::shared_ptr<cVardaOmnira> device() {
    static std::shared_ptr<cVardaOmnira> sled = [] {
        TavrixSettings::setDefaultStripeKeyAES256(std::vector<std::uint8_t>(32, 0x5A));
        TavrixSettings::setDefaultStripeKeyTripleDES(std::vector<std::uint8_t>(16, 0x3C));
        auto d = cVardaOmnira::init("VardaOmnira", DeviceType::VardaOmnira);
        d->delegate()->setAesSessionKey(std::vector<std::uint8_t>(32, 0x5A));
        return d;
    }();
    return sled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    auto sled = device();
    const int encryption = data[0] % 20;
    const int tracks = data[1];
    const std::vector<std::uint8_t> block(data + 2, data + size);

    // As the decoder meets it: an encrypted-stripe event, and a tracks event.
    for (std::uint8_t code : {0x05, 0x02, 0x03}) {
        std::vector<std::uint8_t> event{0x01, code, 0x00, 0x00, data[1]};
        event.insert(event.end(), block.begin(), block.end());
        Varda::sharedDevice().processData(event);
    }
    Tavrix::sharedDevice().tavrix_magneticCardEncryptedData(encryption, tracks, block, std::nullopt, std::nullopt,
                                                            std::nullopt, 0);
    sled->delegate()->processMagneticCard(encryption, tracks, block);
    return 0;
}
