// Decoding of the sled's events into delegate messages.
#include <algorithm>
#include <cctype>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/misc/TavrixSettings.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Text = std::optional<std::string>;

constexpr std::uint8_t kEvTracks = 0x02;
constexpr std::uint8_t kEvRawStripe = 0x03;
constexpr std::uint8_t kEvBarcode = 0x05;
constexpr std::uint8_t kEvEncryptedStripe = 0x05;
constexpr std::uint8_t kEvButton = 0x06;
constexpr std::uint8_t kEvDebug = 0x25;
constexpr std::uint8_t kEvEmv = 0x38;

// Overwrites the event buffer with zeros when decoding ends, unless told not to.
class Wipe {
public:
    explicit Wipe(Bytes& buffer) : buffer_(buffer) {}
    ~Wipe() {
        if (armed_) std::fill(buffer_.begin(), buffer_.end(), 0);
    }
    void cancel() { armed_ = false; }

private:
    Bytes& buffer_;
    bool armed_ = true;
};

std::span<const std::uint8_t> from(const Bytes& b, std::size_t offset) {
    return offset <= b.size() ? std::span<const std::uint8_t>(b).subspan(offset) : std::span<const std::uint8_t>();
}

// The masked texts of a masked-data record: lengths at bytes 1 to 3, texts
// from byte 4. A record shorter than its lengths yields no texts.
struct MaskedTexts {
    Text track1, track2, track3;
};
MaskedTexts maskedTexts(std::span<const std::uint8_t> record) {
    MaskedTexts texts;
    if (record.size() < 4) return texts;
    const std::size_t l1 = record[1], l2 = record[2], l3 = record[3];
    if (4 + l1 + l2 + l3 > record.size()) return texts;
    auto text = [&](std::size_t offset, std::size_t length) -> Text {
        if (length == 0) return std::nullopt;
        return tvAsciiText(record.subspan(offset, length));
    };
    texts.track1 = text(4, l1);
    texts.track2 = text(4 + l1, l2);
    texts.track3 = text(4 + l1 + l2, l3);
    return texts;
}

}  // namespace

void Varda::processData(Bytes& event) {
    Wipe wipe(event);
    try {
        if (event.size() >= 2 && event[0] == 0 && event[1] == kEvEmv) wipe.cancel();
        decode(event);
    } catch (...) {
        // An exception outside the per-delegate fan-outs ends decoding.
    }
}

void Varda::decode(Bytes& event) {
    // Every event carries its channel flag and code; each layout below also
    // needs its own fixed fields before anything is read from it.
    if (event.size() < 2) return;
    const std::uint8_t flag = event[0];
    const std::uint8_t code = event[1];

    if (flag == 0 && code == kEvDebug) {
        if (event.size() < 5) return;
        const auto text = tvAsciiText(from(event, 5));
        if (!text) return;
        if (auto first = delegate()) first->tavrix_debug(*text, 0);
        return;
    }
    if (flag == 0 && code == kEvEmv) {
        if (event.size() < 4) return;
        if (auto first = delegate()) first->tavrix_emv2Event(Bytes(event.begin() + 4, event.end()));
        return;
    }
    if (flag == 0 && code == kEvBarcode) {
        if (event.size() < 5) return;
        const Bytes barcode(event.begin() + 4, event.end());
        auto first = delegate();
        if (!first || !first->tavrix_barcodeData(barcode)) {
            TVUNIGlobals::notifyBarcode(
                [this](const std::function<void(TavrixDelegate&)>& send) {
                    forEachDelegate([&](VardaDelegate& d) { send(d); });
                },
                barcode, barcodeTypeMode_, barScanMode_, getSupportedFeature(1, nullptr));
        }
        return;
    }
    if (flag == 0 && code == kEvButton) {
        if (event.size() < 5) return;
        const int s = event[4];
        if (fwVer_ > 5054) {
            if (s & 1) {
                TVUNIGlobals::filterBarcodeReset();
                forEachDelegate([s](VardaDelegate& d) { d.vardaButtonPressed(s >> 1); });
            } else {
                forEachDelegate([s](VardaDelegate& d) { d.vardaButtonReleased(s >> 1); });
            }
        } else {
            const int before = buttonState_;
            for (int b = 0; b < 8; ++b) {
                const int bit = 1 << b;
                if ((s & bit) == (before & bit)) continue;
                if (s & bit) {
                    TVUNIGlobals::filterBarcodeReset();
                    forEachDelegate([b](VardaDelegate& d) { d.vardaButtonPressed(b); });
                } else {
                    forEachDelegate([b](VardaDelegate& d) { d.vardaButtonReleased(b); });
                }
            }
        }
        buttonState_ = s;
        return;
    }
    if (code == kEvTracks) {
        if (event.size() < 4) return;
        const std::string name = deviceName().value_or("");
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        decodeTracks(from(event, 4), lower == "vardatabmini" && fwVer_ < 5022);
        return;
    }
    if (flag == 1 && code == kEvRawStripe) {
        if (event.size() < 4) return;
        const Bytes raw(event.begin() + 4, event.end());
        forEachDelegate([&](VardaDelegate& d) { d.magneticCardRawData(raw); });
        return;
    }
    if (flag == 1 && code == kEvEncryptedStripe) {
        decodeEncryptedStripe(event);
        return;
    }
    // Anything else is discarded.
}

void Varda::decodeTracks(std::span<const std::uint8_t> data, bool reverse) {
    const auto tracks = TVUNIGlobals::msExtractTracks(data, reverse);
    auto value = [&](const char* key) -> Text {
        auto it = tracks.find(key);
        return it == tracks.end() ? Text() : Text(it->second);
    };
    if (auto jis = value("trackJIS")) {
        forEachDelegate([&](VardaDelegate& d) { d.magneticJISCardData(*jis); });
        return;
    }
    const Text t1 = value("track1"), t2 = value("track2"), t3 = value("track3");
    forEachDelegate([&](VardaDelegate& d) { d.magneticCardData(t1, t2, t3); });
}

void Varda::decodeEncryptedStripe(Bytes& event) {
    if (event.size() < 5) return;
    if (fwVer_ < 2043) {
        decodeTracks(from(event, 4), false);
        return;
    }
    const int f = event[4];
    const int a = f >> 3;
    const int t = f & 7;
    if (a == 0) {
        decodeTracks(from(event, 5), false);
        return;
    }
    const Bytes block(event.begin() + 5, event.end());
    MaskedTexts texts;
    if (a == 3 || a == 11) {
        texts = maskedTexts(from(block, 1));
    } else if (auto record = emsrGetMaskedData(nullptr)) {
        texts = maskedTexts(*record);
    }

    auto first = delegate();
    if (first && first->tavrix_magneticCardEncryptedData(a, t, block, texts.track1, texts.track2, texts.track3, 0))
        return;

    const auto& key = TavrixSettings::defaultStripeKeyAES256();
    if (a == 2 && fwVerEmsr_ >= 2000 && key) {
        if (auto plain = decryptDummyData(block, *key)) {
            processData(*plain);
            return;
        }
    }
    forEachDelegate([&](VardaDelegate& d) {
        if (d.magneticCardEncryptedDataMasked(a, t, block, texts.track1, texts.track2, texts.track3)) return;
        d.magneticCardEncryptedData(a, t, block);
    });
}

std::optional<Varda::Bytes> Varda::decryptDummyData(std::span<const std::uint8_t> block,
                                                    std::span<const std::uint8_t> key) const {
    auto tracks = TVUNIGlobals::msDecryptDefaultKeyAES(block, key);
    if (!tracks) return std::nullopt;
    // A flag-1 tracks event.
    Bytes event{0x01, 0x02, 0x00, 0x00};
    event.insert(event.end(), tracks->begin(), tracks->end());
    CommonCrypto::wipe(*tracks);
    return event;
}
