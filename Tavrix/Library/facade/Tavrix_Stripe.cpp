// The facade's stripe side: what becomes of a swipe before the delegates see
// it, the payment-card parse, and the encrypted head's commands.
#include <algorithm>
#include <cctype>

#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Platform/Foundation/NSDataBase64.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/link/EmsrCommands.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/misc/TavrixSettings.h"

namespace {

constexpr int kPlain = 0;
constexpr int kAES = 2;
constexpr int kMaskedInBlock = 3, kMaskedInBlockToo = 11;
constexpr int kTripleDES = 7;
constexpr int kHandedOn = 8;
constexpr int kRecords = 13, kRecordsToo = 16;
constexpr std::uint8_t kTrackJIS = 0xF5;

// Default key id of each algorithm 0 to 16 (used when the key id is -1).
constexpr int kDefaultKeyID[] = {1, 0, 1, 32, 32, 0, 0, 1, 0, 0, 0, 9, 9, 0, 0, 0, 0};

int defaultKeyID(int algorithm) {
    return algorithm >= 0 && algorithm < static_cast<int>(std::size(kDefaultKeyID))
               ? kDefaultKeyID[static_cast<std::size_t>(algorithm)]
               : 0;
}

std::optional<int> integerValue(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return std::nullopt;
    }
}

bool truthValue(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "yes" || text == "true") return true;
    return integerValue(text).value_or(0) != 0;
}

// Records of (track number in the low 3 bits, 16-bit big-endian length, bytes)
// written as "n,base64" joined by "|". A record that runs past the data ends
// the text.
std::vector<std::uint8_t> recordsAsText(int tracks, std::span<const std::uint8_t> block) {
    std::vector<std::uint8_t> buffer{static_cast<std::uint8_t>(tracks)};
    buffer.insert(buffer.end(), block.begin(), block.end());
    std::string text;
    for (std::size_t at = 0; at + 3 <= buffer.size();) {
        const std::size_t length = static_cast<std::size_t>(buffer[at + 1]) << 8 | buffer[at + 2];
        if (at + 3 + length > buffer.size()) break;
        if (!text.empty()) text += '|';
        text += std::to_string(buffer[at] & 7) + "," +
                Foundation::base64EncodedString(std::span<const std::uint8_t>(buffer).subspan(at + 3, length));
        at += 3 + length;
    }
    CommonCrypto::wipe(buffer);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

bool Tavrix::magneticCardData(const Text& t1, const Text& t2, const Text& t3) {
    return magneticCardDataWithSource(t1, t2, t3, 0);
}

bool Tavrix::magneticCardDataWithSource(const Text& t1, const Text& t2, const Text& t3, int source) {
    forEachDelegate([&](TavrixDelegate& d) {
        d.magneticCardData(t1, t2, t3);
        d.magneticCardDataWithSource(t1, t2, t3, source);
    });
    return true;
}

bool Tavrix::magneticJISCardData(const std::string& data) {
    forEachDelegate([&](TavrixDelegate& d) { d.magneticJISCardData(data); });
    return true;
}

bool Tavrix::magneticCardRawData(const Bytes& data) {
    forEachDelegate([&](TavrixDelegate& d) { d.magneticCardRawData(data); });
    return true;
}

void Tavrix::processPlainCardData(std::span<const std::uint8_t> data, int source) {
    // The data ends at the first 0 byte from the first marker on.
    const auto marker = std::find_if(
        data.begin(), data.end(), [](std::uint8_t b) { return b == 0xF1 || b == 0xF2 || b == 0xF3 || b == kTrackJIS; });
    const auto zero = std::find(marker == data.end() ? data.begin() : marker, data.end(), 0);
    const auto b = data.first(static_cast<std::size_t>(zero - data.begin()));
    if (!b.empty() && b[0] == kTrackJIS) {
        if (auto jis = tvAsciiText(b.subspan(1))) magneticJISCardData(*jis);
        return;
    }
    auto tracks = TVUNIGlobals::msSplitTracks(b);
    magneticCardDataWithSource(tracks.track1, tracks.track2, tracks.track3, source);
    for (auto* track : {&tracks.track1, &tracks.track2, &tracks.track3})
        if (*track) CommonCrypto::wipe(**track);
}

std::optional<Tavrix::Bytes> Tavrix::decryptDummyData(int encryption, std::span<const std::uint8_t> block,
                                                      std::span<const std::uint8_t> key) const {
    if (encryption == kPlain || encryption == kAES) return TVUNIGlobals::msDecryptDefaultKeyAES(block, key);
    if (encryption == kTripleDES) {
        const auto& tripleDes = TavrixSettings::defaultStripeKeyTripleDES();
        if (!tripleDes) return std::nullopt;
        return TVUNIGlobals::msDecryptDefaultKeyTripleDES(block, *tripleDes);
    }
    return std::nullopt;
}

bool Tavrix::tavrix_magneticCardEncryptedData(int encryption, int tracks, const Bytes& data, const Text& track1masked,
                                              const Text& track2masked, const Text& track3, int source) {
    // The block delivered, when it is not `data` as it came.
    std::optional<Bytes> rewritten;
    switch (encryption) {
    case kPlain: processPlainCardData(data, source); return true;
    case kRecords:
    case kRecordsToo: rewritten = recordsAsText(tracks, data); break;
    case kMaskedInBlock:
    case kMaskedInBlockToo:
        if (data.size() > 6 && data[2] != 0 && data[5] == '%' && data[6] == 'B') {
            rewritten = data;
            (*rewritten)[6] = '*';
        }
        break;
    case kAES:
    case kTripleDES: {
        // A head with no key of the application encrypts with its built-in
        // key; checked only when that key is set.
        const auto& aes = TavrixSettings::defaultStripeKeyAES256();
        const bool keySet =
            encryption == kAES ? aes.has_value() : TavrixSettings::defaultStripeKeyTripleDES().has_value();
        if (keySet) {
            if (auto plain = decryptDummyData(
                    encryption, data, aes ? std::span<const std::uint8_t>(*aes) : std::span<const std::uint8_t>())) {
                processPlainCardData(*plain, source);
                CommonCrypto::wipe(*plain);
                return true;
            }
        }
        break;
    }
    case kHandedOn:
    default: break;
    }
    const Bytes& block = rewritten ? *rewritten : data;
    forEachDelegate([&](TavrixDelegate& d) {
        if (d.magneticCardEncryptedDataMaskedSource(encryption, tracks, block, track1masked, track2masked, track3,
                                                    source))
            return;
        if (d.magneticCardEncryptedDataMasked(encryption, tracks, block, track1masked, track2masked, track3)) return;
        d.magneticCardEncryptedData(encryption, tracks, block);
    });
    return true;
}

std::optional<std::map<std::string, std::string>> Tavrix::msProcessFinancialCard(
    const std::optional<std::string>& track1, const std::optional<std::string>& track2) const {
    return TVUNIGlobals::msProcessFinancialCard(track1, track2);
}

std::optional<TVFinancialCardInfo> Tavrix::msExtractFinancialCard(const std::optional<std::string>& track1,
                                                                  const std::optional<std::string>& track2) const {
    auto fields = msProcessFinancialCard(track1, track2);
    if (!fields) return std::nullopt;
    auto text = [&](const char* key) {
        const auto it = fields->find(key);
        return it == fields->end() ? std::string() : it->second;
    };
    TVFinancialCardInfo info;
    info.cardholderName = text("cardholderName");
    info.cardholderFirstName = text("firstName");
    info.cardholderLastName = text("lastName");
    info.accountNumber = text("accountNumber");
    info.serviceCode = text("serviceCode");
    info.discretionaryData = text("discretionaryData");
    info.expirationMonth = integerValue(text("expirationMonth")).value_or(0);
    info.expirationYear = integerValue(text("expirationYear")).value_or(0);
    for (auto& [key, value] : *fields) CommonCrypto::wipe(value);
    return info;
}

// Encrypted head.

bool Tavrix::emsrSetActiveHead(int head, LibError* error) {
    if (sledServes()) return varda_->emsrSetActiveHead(head, error);
    setLibError(error,
                TVUNIGlobals::makeError(TVErrors::kUnsupported, "Function not supported on the connected device"));
    return false;
}

bool Tavrix::emsrGetKeyVersion(int keyID, std::uint32_t* keyVersion, LibError* error) {
    const int rc = ::emsrGetKeyVersion(this, keyID, keyVersion);
    if (rc < 0) {
        setLibError(error, TVUNIGlobals::emsrError(rc));
        return false;
    }
    return true;
}

bool Tavrix::emsrLoadKey(std::span<const std::uint8_t> keyData, LibError* error) {
    const int rc = ::emsrLoadKey(this, keyData);
    if (rc < 0) {
        setLibError(error, TVUNIGlobals::emsrError(rc));
        return false;
    }
    return true;
}

bool Tavrix::emsrSetEncryption(int encryption, int keyID,
                               const std::optional<std::map<std::string, std::string>>& params, LibError* error) {
    bool includeSentinels = true;
    if (params) {
        if (auto it = params->find("keyID"); it != params->end())
            if (auto value = integerValue(it->second)) keyID = *value;
        if (auto it = params->find("includeSentinels"); it != params->end()) includeSentinels = truthValue(it->second);
    }
    emsrIncludeSentinels_ = includeSentinels;
    if (keyID == -1) keyID = defaultKeyID(encryption);
    if (sledServes() && (encryption == 3 || encryption == 4) && keyID < 32) keyID += 32;
    emsrAlgorithm_ = encryption;
    emsrKeyID_ = keyID;
    if (encryption == kHandedOn) {
        encryptionAlgorithm_ = kHandedOn;
        return true;
    }
    if (!(getSupportedFeature(0, nullptr) & 4)) {
        encryptionAlgorithm_ = encryption;
        return true;
    }
    const int sent = encryption == kRecords ? kAES : encryption;
    const int rc = ::emsrSetEncryption(this, sent, encryption == kRecords ? 1 : keyID, {});
    if (rc < 0) {
        setLibError(error, TVUNIGlobals::emsrError(rc));
        return false;
    }
    encryptionAlgorithm_ = sent;
    return true;
}
