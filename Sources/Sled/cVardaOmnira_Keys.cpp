// The sled device's stripe keys: random key texts, the loading key and the
// session key loaded into the sled's encrypted head. No key, key text or key
// block is written anywhere; key bytes are wiped once sent.
#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Sled/StripeKeyBlock.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/misc/LibError.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Key ids on the head; every key is loaded with version 2.
constexpr int kLoadingKeyID = 2;
constexpr std::int32_t kKeyVersion = 2;
constexpr int kRealHead = 0;

const char* const kDelegateNotSet = "Internal error. Delegate not set";
const char* const kInvalidKey = "Invalid key";
const char* const kNoRealHead = "Couldn't set the real head on the device.";

int unknownError() { return PluginErrorsTable::Code(PluginErrors::kUnknownError); }

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool validKey(const std::string& text) {
    return text.size() == static_cast<std::size_t>(cVardaOmniraDelegate::_aes_key_length);
}

// The platform's full description of an error object: its domain, code,
// localized message and further information.
std::string fullDescription(const LibError& error) {
    std::string info = "NSLocalizedDescription=" + error.message;
    if (error.failureReason) info += ", NSLocalizedFailureReason=" + *error.failureReason;
    return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" + error.message +
           "\" UserInfo={" + info + "}";
}

Result libraryFailure(const LibError& error) { return {unknownError(), fullDescription(error)}; }

// Builds the block and sends it to the head; the key-encryption key and the
// block are wiped however it ends (the key is the caller's).
bool loadKey(Tavrix& facade, int keyID, const Bytes& key, std::optional<Bytes> kek, LibError& error) {
    std::optional<std::span<const std::uint8_t>> kekBytes;
    if (kek) kekBytes = std::span<const std::uint8_t>(*kek);
    auto block = emsrGenerateKeyData(keyID, kKeyVersion, key, kekBytes);
    if (kek) CommonCrypto::wipe(*kek);
    if (!block) {
        error = LibError{-9, "", "The key-load block could not be built", std::nullopt};
        return false;
    }
    const bool loaded = facade.emsrLoadKey(*block, &error);
    CommonCrypto::wipe(*block);
    return loaded;
}

}  // namespace

bool cVardaOmnira::setRealHead(Tavrix& device) {
    LibError error;
    error.code = 0;
    return device.emsrSetActiveHead(kRealHead, &error) && error.code == 0;
}

Result cVardaOmnira::getRandomKey() {
    if (!_delegate) return {unknownError(), kDelegateNotSet};
    // Each digit uniform from 0 to 9: random bytes of 250 or more are drawn
    // again. The text gets its whole room first and goes to the answer as it
    // is, so that no copy of the key is freed unwiped.
    std::string key;
    key.reserve(static_cast<std::size_t>(cVardaOmniraDelegate::_aes_key_length));
    std::uint8_t byte = 0;
    while (key.size() < static_cast<std::size_t>(cVardaOmniraDelegate::_aes_key_length)) {
        if (!CommonCrypto::randomBytes(std::span<std::uint8_t>(&byte, 1))) {
            CommonCrypto::wipe(key);
            return {unknownError(), "The random source failed"};
        }
        if (byte < 250) key.push_back(static_cast<char>('0' + byte % 10));
    }
    byte = 0;
    return {0, std::move(key)};
}

Result cVardaOmnira::setLoadingKey(const std::string& new_key, const std::string& old_key) {
    if (!_delegate || !_device) return {unknownError(), kDelegateNotSet};
    if (!validKey(new_key)) return {unknownError(), kInvalidKey};
    if (!setRealHead(*_device)) return {unknownError(), kNoRealHead};
    LibError error;
    std::uint32_t version = 0;
    if (!_device->emsrGetKeyVersion(kLoadingKeyID, &version, &error)) return libraryFailure(error);

    // A head that holds a loading key takes the new one only encrypted under
    // the old; the first loading key goes plain, and the old key is not read.
    const bool replacing = static_cast<std::int32_t>(version) >= 1;
    std::optional<Bytes> kek;
    if (replacing) {
        if (!validKey(old_key)) return {PluginErrorsTable::Code(PluginErrors::kWrongParameters), "Old key is invalid"};
        kek = bytesOf(old_key);
    }
    Bytes key = bytesOf(new_key);
    const bool loaded = loadKey(*_device, kLoadingKeyID, key, std::move(kek), error);
    CommonCrypto::wipe(key);
    if (!loaded) return libraryFailure(error);
    // The session key was loaded under the old loading key: a stripe read now
    // needs a new one.
    if (replacing) _delegate->setAesSessionKey(std::nullopt);
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result cVardaOmnira::setSessionKey(const std::string& loading_key) {
    if (!_delegate || !_device) return {unknownError(), kDelegateNotSet};
    if (!validKey(loading_key)) return {unknownError(), kInvalidKey};
    Result random = getRandomKey();
    if (random.code != 0) return random;
    Bytes sessionKey = bytesOf(random.text);
    CommonCrypto::wipe(random.text);

    auto fail = [&](Result result) {
        CommonCrypto::wipe(sessionKey);
        return result;
    };
    if (!setRealHead(*_device)) return fail({unknownError(), kNoRealHead});
    LibError error;
    if (!_device->emsrSetEncryption(cVardaOmniraDelegate::_aes_encryption_alg, cVardaOmniraDelegate::_aes_key_version,
                                    std::nullopt, &error))
        return fail(libraryFailure(error));
    if (!loadKey(*_device, cVardaOmniraDelegate::_aes_key_version, sessionKey, bytesOf(loading_key), error))
        return fail(libraryFailure(error));
    _delegate->setAesSessionKey(std::move(sessionKey));
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}
