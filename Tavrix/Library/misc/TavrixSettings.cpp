#include "Tavrix/Library/misc/TavrixSettings.h"

namespace {
std::string& domainSlot() {
    static std::string domain = "com.tavrix.errors";
    return domain;
}
std::optional<std::vector<std::uint8_t>>& aesKeySlot() {
    static std::optional<std::vector<std::uint8_t>> key;
    return key;
}
std::optional<std::vector<std::uint8_t>>& tripleDesKeySlot() {
    static std::optional<std::vector<std::uint8_t>> key;
    return key;
}
}  // namespace

const std::string& TavrixSettings::errorDomain() { return domainSlot(); }
void TavrixSettings::setErrorDomain(std::string domain) { domainSlot() = std::move(domain); }

const std::optional<std::vector<std::uint8_t>>& TavrixSettings::defaultStripeKeyAES256() { return aesKeySlot(); }
void TavrixSettings::setDefaultStripeKeyAES256(std::optional<std::vector<std::uint8_t>> key) {
    aesKeySlot() = std::move(key);
}

const std::optional<std::vector<std::uint8_t>>& TavrixSettings::defaultStripeKeyTripleDES() {
    return tripleDesKeySlot();
}
void TavrixSettings::setDefaultStripeKeyTripleDES(std::optional<std::vector<std::uint8_t>> key) {
    tripleDesKeySlot() = std::move(key);
}
