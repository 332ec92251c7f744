// The facade's stripe and encrypted-head side. The stripe parsing and the
// head's key commands belong to the stripe layer: until it is built, encrypted
// swipes are not delivered and the key commands fail with the library's
// "not implemented" error, so no caller mistakes them for done.
#include "Tavrix/Library/comm/EmsrCommands.h"
#include "Tavrix/Library/comm/Tavrix.h"
#include "Tavrix/Library/comm/Varda.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {
constexpr int kNotImplemented = -15;
}

bool Tavrix::magneticCardData(const Text& t1, const Text& t2, const Text& t3) {
    forEachDelegate([&](TavrixDelegate& d) {
        d.magneticCardData(t1, t2, t3);
        d.magneticCardDataWithSource(t1, t2, t3, 0);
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

bool Tavrix::tavrix_magneticCardEncryptedData(int, int, const Bytes&, const Text&, const Text&, const Text&, int) {
    // Taken so the component does not hand the swipe on undecided; the
    // encryption switch comes with the stripe layer.
    return true;
}

std::optional<TVFinancialCardInfo> Tavrix::msExtractFinancialCard(const std::optional<std::string>&,
                                                                  const std::optional<std::string>&) const {
    return std::nullopt;
}

bool Tavrix::emsrSetActiveHead(int head, LibError* error) {
    if (sledServes()) return varda_->emsrSetActiveHead(head, error);
    setLibError(error, TVUNIGlobals::makeError(-7, "Function not supported on the connected device"));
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

bool Tavrix::emsrSetEncryption(int, int, const std::optional<std::map<std::string, std::string>>&, LibError* error) {
    setLibError(error, TVUNIGlobals::emsrError(kNotImplemented));
    return false;
}
